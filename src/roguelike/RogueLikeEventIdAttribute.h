#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/roguelike/EventChoices.h"

namespace qelt {

// The choice list of the current map's events: every type but the pure decorations (2, 1016, 1018).
class RogueLikeEventIdAttribute {
public:
    static EventChoices& List();

    static void Init() { List().Init(); }
    static void initREventConfigs() { List().initREventConfigs(); }
    // The type number and its label ("5普通宝箱"), or "序号" and the number for an unlisted type.
    static std::string GetTypeName(std::int32_t type);
    static std::vector<std::string> GetNames() { return List().GetNames(); }
    static std::int32_t GetMapTypeByIdx(std::int32_t idx) { return List().GetMapTypeByIdx(idx); }
    static std::int32_t GetDefaultIndex(std::int32_t value) { return List().GetDefaultIndex(value); }
    static void Clear() { List().Clear(); }
    static std::shared_ptr<ConfigRoguelikeEvent> GetEventConfigById(std::int32_t id) {
        return List().GetEventConfigById(id);
    }
};

}  // namespace qelt
