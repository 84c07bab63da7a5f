#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/math/Vector3.h"

namespace qelt::testing {

// Writes packed grass tile blocks for tests: tiles of draw calls whose instances stand on a grid.
class TileBlockBuilder {
public:
    struct Instance {
        std::uint8_t slot = 0;
        Vector3 position;
        Vector3 euler;
        Vector3 scale{1, 1, 1};
        std::uint8_t value = 255;
    };
    struct Tile {
        Vector3 centre;
        std::vector<std::pair<int, int>> drawCalls;  // mesh, material
        std::vector<Instance> instances;
    };

    // A tile whose one draw call (mesh, mat) has `count` instances spread around its centre.
    static Tile gridTile(const Vector3& centre, int count, int mesh = 0, int mat = 0, float spacing = 0.05f) {
        Tile tile{centre, {{mesh, mat}}, {}};
        for (int i = 0; i < count; ++i)
            tile.instances.push_back(
                {0, centre + Vector3((i % 20) * spacing, 0, (i / 20 % 20) * spacing), {}, {1, 1, 1}, 255});
        return tile;
    }

    static std::vector<std::uint8_t> build(const std::vector<Tile>& tiles) {
        std::vector<std::uint8_t> out;
        int32(out, static_cast<std::int32_t>(tiles.size()));
        for (const Tile& tile : tiles) {
            out.push_back(static_cast<std::uint8_t>(tile.drawCalls.size()));
            for (std::size_t i = 0; i < tile.drawCalls.size(); ++i) {
                out.push_back(static_cast<std::uint8_t>(i));
                int32(out, tile.drawCalls[i].first << 8 | tile.drawCalls[i].second);
                std::int32_t n = 0;
                for (const Instance& in : tile.instances) n += in.slot == i ? 1 : 0;
                int32(out, n);
            }
            float32(out, tile.centre.x);
            float32(out, tile.centre.y);
            float32(out, tile.centre.z);
            int32(out, static_cast<std::int32_t>(tile.instances.size() * 22));
            for (const Instance& in : tile.instances) {
                out.push_back(in.slot);
                int16(out, in.position.x * 100);
                int16(out, in.position.y * 100);
                int16(out, in.position.z * 100);
                int16(out, in.euler.x * 100);
                float32(out, in.euler.y);
                int16(out, in.euler.z * 100);
                int16(out, in.scale.x * 1000);
                int16(out, in.scale.y * 1000);
                int16(out, in.scale.z * 1000);
                out.push_back(in.value);
            }
        }
        return out;
    }

    static void int32(std::vector<std::uint8_t>& out, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }
    static void int16(std::vector<std::uint8_t>& out, float v) {
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v < 0 ? v - 0.5f : v + 0.5f));
        out.push_back(static_cast<std::uint8_t>(s));
        out.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    static void float32(std::vector<std::uint8_t>& out, float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        int32(out, static_cast<std::int32_t>(bits));
    }
};

}  // namespace qelt::testing
