/*
 * Gives static access to one shared EventChoices object, so callers need no instance. Each method
 * forwards to List() and keeps no state of its own, which means that Clear or Init called in one
 * place changes what every other caller sees.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/roguelike/EventChoices.h"

namespace qelt {

// The choice list of the current map's decorations: types 1016, 1018 and 1022.
class RogueLikeDecorationAttribute {
public:
    static EventChoices& List();

    static void Init() { List().Init(); }
    static void initREventConfigs() { List().initREventConfigs(); }

    static std::vector<std::string> GetNames() { return List().GetNames(); }
    static std::int32_t GetMapTypeByIdx(std::int32_t idx) { return List().GetMapTypeByIdx(idx); }
    static std::int32_t GetDefaultIndex(std::int32_t value) { return List().GetDefaultIndex(value); }
    static void Clear() { List().Clear(); }
    static std::shared_ptr<ConfigRoguelikeEvent> GetEventConfigById(std::int32_t id) {
        return List().GetEventConfigById(id);
    }
};

}  // namespace qelt
