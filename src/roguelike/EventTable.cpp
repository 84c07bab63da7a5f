/*
 * Reads the event table into a caller's cache, with a column set chosen by the kind of owner. Each
 * set pairs a list of wanted columns with a function that copies a row into a record, and the
 * reader then runs that function for every row it delivers.
 */
#include "src/roguelike/EventTable.h"

#include "src/roguelike/ConfigTableReader.h"

namespace qelt {

void EventTable::LoadOnce(Cache& cache, Columns columns) {
    // Existence of the cache is the test, not its contents, so an empty table is not read again.
    if (cache.exists()) return;
    cache.create();
    using K = ConfigTableReader::Kind;
    using Row = ConfigTableReader::Row;
    std::vector<ConfigTableReader::Column> wanted;
    std::function<void(ConfigRoguelikeEvent&, const Row&)> fill;
    switch (columns) {
        case Columns::Events:
            // The order here fixes the row indexes used in fill: moving "type" from second place
            // would put another column into row[1]. Change both together.
            wanted = {{"id", K::Integer}, {"type", K::Integer},  {"map_id", K::Integer}, {"Atlas", K::Text},
                      {"icon", K::Text},  {"moveY", K::Integer}, {"Layout", K::Integer}};
            fill = [](ConfigRoguelikeEvent& e, const Row& row) {
                e.EventId = row[0].integer, e.type = row[1].integer, e.MapId = row[2].integer;
                e.Atlas = row[3].text, e.Icon = row[4].text, e.MoveY = row[5].integer,
                e.Layout = row[6].integer;
            };
            break;
        case Columns::Decorations:
            wanted = {{"id", K::Integer}, {"map_id", K::Integer}, {"Atlas", K::Text},
                      {"icon", K::Text},  {"moveY", K::Integer},  {"Layout", K::Integer}};
            fill = [](ConfigRoguelikeEvent& e, const Row& row) {
                e.EventId = row[0].integer, e.MapId = row[1].integer, e.Atlas = row[2].text;
                e.Icon = row[3].text, e.MoveY = row[4].integer, e.Layout = row[5].integer;
            };
            break;
        case Columns::Choices:
            // Fields outside the chosen set, such as Atlas here, keep the record's defaults.
            wanted = {{"id", K::Integer}, {"type", K::Integer}, {"map_id", K::Integer}, {"name", K::Text}};
            fill = [](ConfigRoguelikeEvent& e, const Row& row) {
                e.EventId = row[0].integer, e.type = row[1].integer, e.MapId = row[2].integer,
                e.name = row[3].text;
            };
            break;
    }
    ConfigTableReader reader(wanted.size());
    reader.Read(kPath, wanted, [&](const Row& row) {
        auto record = std::make_shared<ConfigRoguelikeEvent>();
        fill(*record, row);
        cache.put(record->EventId, record);
    });
}

}  // namespace qelt
