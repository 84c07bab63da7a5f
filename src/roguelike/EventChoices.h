#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/roguelike/EventTable.h"

namespace qelt {

// One choice list over the event table: its own cache (read once), and the ids and labels of the
// current map's records that the list keeps, rebuilt at every Init.
class EventChoices {
public:
    using Keep = bool (*)(std::int32_t type);
    using Label = std::string (*)(const ConfigRoguelikeEvent& record);

    EventChoices(Keep keep, Label label) : keep_(keep), label_(label) {}

    EventTable::Cache REventConfigs;
    std::optional<std::vector<std::int32_t>> Types;
    std::optional<std::vector<std::string>> Names;

    void Init();
    void initREventConfigs() { EventTable::LoadOnce(REventConfigs, EventTable::Columns::Choices); }
    std::vector<std::string> GetNames();
    // Throws std::out_of_range for an index outside the list.
    std::int32_t GetMapTypeByIdx(std::int32_t idx);
    std::int32_t GetDefaultIndex(std::int32_t value);
    void Clear();
    // None when the cache is not loaded or holds no such id; never loads it.
    std::shared_ptr<ConfigRoguelikeEvent> GetEventConfigById(std::int32_t id) const;

private:
    Keep keep_;
    Label label_;
};

}  // namespace qelt
