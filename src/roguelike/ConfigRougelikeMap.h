#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"

namespace qelt {

// A roguelike map's size, paths by key and logical coordinates; kept for the map data.
struct ConfigRougelikeMap {
    std::int32_t MapId = 0;
    std::int32_t Length = 0;
    std::int32_t Width = 0;
    std::map<std::int32_t, std::string> Path;
    std::int32_t LogicY = 0;
    std::int32_t LogicX = 0;

    // The six texture coordinates of the map-type marker `type` (1 to 4) in the interface atlas;
    // six zero points for any other type.
    static std::vector<Vector2> GetMeshUI(std::int32_t type);
};

}  // namespace qelt
