/*
 * Filters the cached event records down to parallel id and label lists for the current map. Each
 * list accessor runs Init first, so a changed CurMapId takes effect at the next call.
 */
#include "src/roguelike/EventChoices.h"

#include <algorithm>

#include "src/roguelike/RogueLikeDefine.h"

namespace qelt {

void EventChoices::Init() {
    initREventConfigs();
    std::vector<std::int32_t> types;
    std::vector<std::string> names;
    for (const auto& record : REventConfigs.inOrder()) {
        if (record->MapId != RogueLikeDefine::CurMapId || !keep_(record->type)) continue;
        types.push_back(record->EventId);
        names.push_back(label_(*record));
    }
    Types = std::move(types);
    Names = std::move(names);
}

std::vector<std::string> EventChoices::GetNames() {
    Init();
    return *Names;
}

std::int32_t EventChoices::GetMapTypeByIdx(std::int32_t idx) {
    Init();
    return Types->at(static_cast<std::size_t>(idx));
}

// Gives the first matching position, or -1 when the value is not listed.
std::int32_t EventChoices::GetDefaultIndex(std::int32_t value) {
    Init();
    const auto at = std::find(Types->begin(), Types->end(), value);
    return at == Types->end() ? -1 : static_cast<std::int32_t>(at - Types->begin());
}

// Drops the lists only; the loaded record cache stays, so the next Init does not read the file
// again.
void EventChoices::Clear() {
    Types.reset();
    Names.reset();
}

std::shared_ptr<ConfigRoguelikeEvent> EventChoices::GetEventConfigById(std::int32_t id) const {
    return REventConfigs.exists() ? REventConfigs.find(id) : nullptr;
}

}  // namespace qelt
