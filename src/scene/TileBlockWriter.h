#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/math/Vector3.h"

namespace qelt {

// Encodes grass tiles into the packed block that WindBlows reads: the tile count, then per tile its
// draw calls, centre and 22-byte instance records (positions and the x and z rotations in
// hundredths, scales in thousandths, the y rotation as a float).
class TileBlockWriter {
public:
    struct Instance {
        std::uint8_t slot = 0;  // the draw call of the tile it belongs to
        Vector3 position;
        Vector3 euler;  // degrees
        Vector3 scale{1, 1, 1};
        std::uint8_t value = 255;  // per-instance shader value, read as value / 255
    };
    struct Tile {
        Vector3 centre;
        std::vector<std::pair<int, int>> drawCalls;  // mesh, material
        std::vector<Instance> instances;
    };

    // Largest magnitude of a position or an x or z rotation, and of a scale, that the records hold.
    static constexpr float MaxHundredths = 327.67f;
    static constexpr float MaxThousandths = 32.767f;

    // Throws std::invalid_argument naming the tile when a value does not fit its field (more than 255
    // draw calls, a mesh or material outside 0..255, an instance naming no draw call, a number
    // outside its record's range).
    static std::vector<std::uint8_t> encode(const std::vector<Tile>& tiles);
};

}  // namespace qelt
