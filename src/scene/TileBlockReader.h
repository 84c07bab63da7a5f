#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "src/scene/TileData.h"

namespace qelt {

// Reads the packed grass tile block: a little-endian int32 tile count, then per tile its draw-call
// entries, centre, and 22-byte instance records. The block comes from resource files, so every size
// it states is checked against the bytes that are really there before anything is trusted.
class TileBlockReader {
public:
    static constexpr int InstanceRecordSize = 22;

    // Fills `tiles` with the tile headers and leaves the instance records undecoded. Returns false
    // with the reason in `error` (and `tiles` empty) when the block contradicts itself anywhere.
    static bool readHeaders(std::span<const std::uint8_t> block, std::vector<TileData>& tiles,
                            std::string& error);

    // Builds the matrices of a tile whose headers readHeaders accepted; does nothing once decoded.
    static void decodeInstances(std::span<const std::uint8_t> block, TileData& tile);

    // Translation x rotation (Euler Z, X, Y) x scale of one 22-byte record, with the bottom-right
    // element replaced by the record's per-instance value / 255.
    static Matrix4x4 instanceMatrix(const std::uint8_t* record);
};

}  // namespace qelt
