#pragma once

#include <cstdint>
#include <string>

namespace qelt {

// One event or decoration of a map; each table reader fills only the columns it fetches.
struct ConfigRoguelikeEvent {
    std::int32_t EventId = 0;
    std::int32_t MapId = 0;
    std::string Atlas;
    std::string Icon;
    std::int32_t MoveY = 0;
    std::int32_t Layout = 0;
    std::string name;
    std::int32_t type = 0;
};

}  // namespace qelt
