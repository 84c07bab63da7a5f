#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Vector3.h"
#include "src/scene/TileBlockWriter.h"

namespace qelt::testing {

// Grass tile fixtures, packed by the encoder the content tool uses.
class TileBlockBuilder {
public:
    using Instance = TileBlockWriter::Instance;
    using Tile = TileBlockWriter::Tile;

    // A tile whose one draw call (mesh, mat) has `count` instances spread around its centre.
    static Tile gridTile(const Vector3& centre, int count, int mesh = 0, int mat = 0, float spacing = 0.05f) {
        Tile tile{centre, {{mesh, mat}}, {}};
        for (int i = 0; i < count; ++i)
            tile.instances.push_back(
                {0, centre + Vector3((i % 20) * spacing, 0, (i / 20 % 20) * spacing), {}, {1, 1, 1}, 255});
        return tile;
    }

    static std::vector<std::uint8_t> build(const std::vector<Tile>& tiles) {
        return TileBlockWriter::encode(tiles);
    }
};

}  // namespace qelt::testing
