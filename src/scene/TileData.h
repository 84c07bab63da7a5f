#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"

namespace qelt {

// One mesh and material drawn in a tile, with its instance matrices once the tile is decoded.
struct DrawCall {
    std::uint8_t mesh = 0;
    std::uint8_t mat = 0;
    std::int32_t num = 0;
    std::vector<Matrix4x4> matrices;
};

// One square tile of a grass field: its centre, its draw calls, whether the visibility group sees
// it, and where its still undecoded instance records lie in the packed block.
struct TileData {
    Vector3 pos;
    std::vector<DrawCall> drawcalls;
    std::int32_t v = 0;
    std::int32_t start = 0;
    // Byte offset just behind the tile's instance records while they are undecoded; 0 afterwards.
    std::int32_t init = 0;
};

}  // namespace qelt
