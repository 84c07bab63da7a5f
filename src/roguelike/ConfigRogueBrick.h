#pragma once

#include <cstdint>
#include <string>

namespace qelt {

// One brick of the brick table: the sprite `Icon` of the atlas `Atlas`, drawn `MoveY` above its cell.
struct ConfigRogueBrick {
    std::int32_t BrickId = 0;
    std::string Atlas;
    std::string Icon;
    std::int32_t MoveY = 0;
};

}  // namespace qelt
