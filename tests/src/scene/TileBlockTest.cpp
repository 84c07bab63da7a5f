#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Quaternion.h"
#include "src/scene/TileBlockReader.h"
#include "tests/src/scene/TileBlockBuilder.h"

namespace qelt::testing {
namespace {

using Builder = TileBlockBuilder;

TEST(TileBlockReader, HeadersAreReadAndInstancesDecodedLazilyIntoTheirSlots) {
    Builder::Tile tile{Vector3(1, 2, 3), {{2, 7}, {0, 1}}, {}};
    tile.instances.push_back({1, Vector3(1.5f, -2.25f, 3), Vector3(10, 45.5f, -20), Vector3(0.5f, 2, 1), 51});
    tile.instances.push_back({0, Vector3(4, 0, 0), {}, {1, 1, 1}, 255});
    tile.instances.push_back({1, Vector3(-1, 0, 0), {}, {1, 1, 1}, 0});
    const auto block = Builder::build({tile, Builder::Tile{Vector3(9, 0, 9), {}, {}}});

    std::vector<TileData> tiles;
    std::string error;
    ASSERT_TRUE(TileBlockReader::readHeaders(block, tiles, error)) << error;
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].pos, Vector3(1, 2, 3));
    ASSERT_EQ(tiles[0].drawcalls.size(), 2u);
    EXPECT_EQ(tiles[0].drawcalls[0].mesh, 2);
    EXPECT_EQ(tiles[0].drawcalls[0].mat, 7);
    EXPECT_EQ(tiles[0].drawcalls[1].num, 2);
    EXPECT_NE(tiles[0].init, 0);
    EXPECT_TRUE(tiles[0].drawcalls[1].matrices.empty()) << "instances wait until the tile is seen";
    EXPECT_TRUE(tiles[1].drawcalls.empty());

    TileBlockReader::decodeInstances(block, tiles[0]);
    EXPECT_EQ(tiles[0].init, 0);
    const auto& m = tiles[0].drawcalls[1].matrices;
    ASSERT_EQ(m.size(), 2u);
    Matrix4x4 want =
        Matrix4x4::trs(Vector3(1.5f, -2.25f, 3), Quaternion::euler(10, 45.5f, -20), Vector3(0.5f, 2, 1));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r != 3 || c != 3) {
                EXPECT_NEAR(m[0](r, c), want(r, c), 1e-4f) << r << "," << c;
            }
    EXPECT_NEAR(m[0].m33, 0.2f, 1e-6f) << "the per-instance value replaces the bottom-right element";
    EXPECT_NEAR(m[1].m03, -1.0f, 1e-6f);
    EXPECT_EQ(m[1].m33, 0.0f);
    EXPECT_NEAR(tiles[0].drawcalls[0].matrices[0].m03, 4.0f, 1e-6f);
}

TEST(TileBlockReader, TileCountOfZeroGivesNoTiles) {
    std::vector<TileData> tiles;
    std::string error;
    EXPECT_TRUE(TileBlockReader::readHeaders(Builder::build({}), tiles, error));
    EXPECT_TRUE(tiles.empty());
}

TEST(TileBlockReader, BlocksThatLieAboutTheirSizesAreRefused) {
    const auto good = Builder::build({Builder::gridTile(Vector3(0, 0, 0), 3)});
    // Offsets in `good`: 0 count, 4 n, 5 slot, 6 word, 10 num, 14 centre, 26 L, 30 records.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    };
    const Case cases[] = {
        {"shorter than a count", [](auto& b) { b.resize(3); }},
        {"negative tile count", [](auto& b) { b[3] = 0x80; }},
        {"more tiles claimed than bytes", [](auto& b) { b[0] = 200; }},
        {"fewer tiles claimed than records", [](auto& b) { b[0] = 0; }},
        {"two tiles claimed, one present", [](auto& b) { b[0] = 2; }},
        {"draw-call entries past the end", [](auto& b) { b[4] = 40; }},
        {"slot outside the draw calls", [](auto& b) { b[5] = 1; }},
        {"negative instance count", [](auto& b) { b[13] = 0x80; }},
        {"count above the records", [](auto& b) { b[10] = 4; }},
        {"count below the records", [](auto& b) { b[10] = 2; }},
        {"instance length past the end",
         [](auto& b) {
             b[26] = 0xFF;
             b[27] = 0x7F;
         }},
        {"negative instance length", [](auto& b) { b[29] = 0x80; }},
        {"partial instance record",
         [](auto& b) {
             b[26] = 65;
             b.resize(b.size() - 1);
         }},
        {"record names a missing slot", [](auto& b) { b[30] = 3; }},
        {"truncated centre", [](auto& b) { b.resize(20); }},
    };
    for (const Case& c : cases) {
        auto block = good;
        c.spoil(block);
        std::vector<TileData> tiles;
        std::string error;
        EXPECT_FALSE(TileBlockReader::readHeaders(block, tiles, error)) << c.name;
        EXPECT_TRUE(tiles.empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

}  // namespace
}  // namespace qelt::testing
