/*
 * Sends grass tiles through the encoder and the reader, and checks that input which does not fit
 * the format is turned down. Blocks come from the writer, either directly or from parsed
 * description text; readHeaders then lists the tiles without matrices, and decodeInstances needs
 * the same block again to fill one tile's matrices. Damaged blocks are made by changing or cutting
 * bytes of a good one. The reader and the description parser fail with false, a message and an
 * empty list, while the writer throws std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Quaternion.h"
#include "src/scene/TileBlockDescription.h"
#include "src/scene/TileBlockReader.h"
#include "tests/src/scene/TileBlockBuilder.h"

namespace qelt::testing {
namespace {

using Builder = TileBlockBuilder;

TEST(TileBlockReader, HeadersAreReadAndInstancesDecodedLazilyIntoTheirSlots) {
    // The records below name slots 1, 0 and 1, so decoding has to sort them by slot and keep
    // record order within a slot: slot 1 ends up with the instances at x = 1.5 and x = -1.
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
    // A nonzero init marks a tile whose instances are still packed; decodeInstances sets it to 0.
    EXPECT_NE(tiles[0].init, 0);
    EXPECT_TRUE(tiles[0].drawcalls[1].matrices.empty()) << "instances wait until the tile is seen";
    EXPECT_TRUE(tiles[1].drawcalls.empty());

    TileBlockReader::decodeInstances(block, tiles[0]);
    EXPECT_EQ(tiles[0].init, 0);
    const auto& m = tiles[0].drawcalls[1].matrices;
    ASSERT_EQ(m.size(), 2u);
    Matrix4x4 want =
        Matrix4x4::trs(Vector3(1.5f, -2.25f, 3), Quaternion::euler(10, 45.5f, -20), Vector3(0.5f, 2, 1));
    // Element (3, 3) is left out because it carries the instance's value instead of the usual 1:
    // 51 / 255 = 0.2.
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

// An encoded empty list is a valid block, unlike a zero count followed by leftover records, which
// the next test expects to fail.
TEST(TileBlockReader, TileCountOfZeroGivesNoTiles) {
    std::vector<TileData> tiles;
    std::string error;
    EXPECT_TRUE(TileBlockReader::readHeaders(Builder::build({}), tiles, error));
    EXPECT_TRUE(tiles.empty());
}

// Multi-byte fields are little-endian, so 0x80 in the highest byte (offset 3, 13 or 29) turns a
// count or length negative. One draw-call entry takes 9 bytes, offsets 5 to 13, so claiming 40
// entries asks for 360 bytes.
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
             // Three records of equal size cannot fill 65 bytes. The block loses its last byte as
             // well, so that a stray trailing byte is not the reason for the refusal.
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
        // Where two tiles are claimed and one is present, the first is well formed, so this also
        // shows that a later failure leaves no earlier tile behind.
        EXPECT_TRUE(tiles.empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

// Names resolve to their position in the meshes or materials line, so Tuft is 1 and Green is 0,
// while a bare number is the index itself, even beyond the names given (mesh 3, material 7).
// Instance and grid lines belong to the latest draw of the current tile.
TEST(TileBlockDescription, StatementsBecomeTilesThatReadBackThroughTheClientsReader) {
    constexpr std::string_view text = R"(# two tiles
meshes Blade Tuft
materials Green Dry
tile 1 0 2
draw Tuft Dry          # slot 0: mesh 1, material 1
instance 1.5 0 2.25 10 45.5 -20 0.5 2 1 51
draw 3 Green
grid 2 3 0.5
tile -4 0 -4

draw Blade 7
instance -4 0 -4
)";
    std::vector<TileBlockWriter::Tile> described;
    std::string error;
    ASSERT_TRUE(TileBlockDescription::parse(text, described, error)) << error;
    const auto block = TileBlockWriter::encode(described);
    std::vector<TileData> tiles;
    ASSERT_TRUE(TileBlockReader::readHeaders(block, tiles, error)) << error;
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].pos, Vector3(1, 0, 2));
    ASSERT_EQ(tiles[0].drawcalls.size(), 2u);
    EXPECT_EQ(tiles[0].drawcalls[0].mesh, 1);
    EXPECT_EQ(tiles[0].drawcalls[0].mat, 1);
    EXPECT_EQ(tiles[0].drawcalls[1].mesh, 3);
    EXPECT_EQ(tiles[0].drawcalls[1].mat, 0);
    EXPECT_EQ(tiles[0].drawcalls[1].num, 6);
    EXPECT_EQ(tiles[1].drawcalls[0].mat, 7);
    TileBlockReader::decodeInstances(block, tiles[0]);
    // The instance line gives position, Euler rotation, scale and value in that order, and its
    // position is absolute, not relative to the tile centre (1, 0, 2).
    const Matrix4x4& m = tiles[0].drawcalls[0].matrices[0];
    const Matrix4x4 want =
        Matrix4x4::trs(Vector3(1.5f, 0, 2.25f), Quaternion::euler(10, 45.5f, -20), Vector3(0.5f, 2, 1));
    EXPECT_NEAR(m.m01, want.m01, 1e-4f);
    EXPECT_NEAR(m.m23, want.m23, 1e-4f);
    EXPECT_NEAR(m.m33, 0.2f, 1e-6f);
    // The grid is centred on the tile: x at 0.75 and 1.25, z at 1.5, 2 and 2.5, x fastest.
    const auto& grid = tiles[0].drawcalls[1].matrices;
    EXPECT_NEAR(grid[0].m03, 0.75f, 1e-6f);
    EXPECT_NEAR(grid[0].m23, 1.5f, 1e-6f);
    EXPECT_NEAR(grid[1].m03, 1.25f, 1e-6f);
    // With two columns, index 5 is column 1 of row 2, hence z = 2 + 0.5.
    EXPECT_NEAR(grid[5].m23, 2.5f, 1e-6f);
    EXPECT_EQ(grid[5].m33, 1.0f) << "the value defaults to 255";
}

TEST(TileBlockDescription, StatementsThatDoNotFitTheBlockAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"tile 0 0 0\nplant 1 2", "line 2: unknown statement \"plant\""},
        {"draw 0 0", "line 1: \"draw\" before the first \"tile\""},
        {"tile 0 0 0\ninstance 0 0 0", "line 2: an instance before the tile's first \"draw\""},
        {"tile 0 0\n", "line 1: \"tile\" takes 3 values"},
        {"tile 0 0 x", "line 1: \"x\" is not a number"},
        {"meshes A\ntile 0 0 0\ndraw B 0", "line 3: no mesh is named \"B\""},
        {"tile 0 0 0\ndraw 256 0", "line 2: mesh \"256\" is not a whole number 0..255"},
        {"tile 0 0 0\ndraw 0 -1", "line 2: material \"-1\" is not a whole number 0..255"},
        {"tile 0 0 0\ndraw 0 0\ninstance 400 0 0", "line 3: position (400, 0, 0) is beyond ±327.67"},
        {"tile 0 0 0\ndraw 0 0\ninstance 0 0 0 0 0 0 40 1 1", "line 3: scale (40, 1, 1) is beyond ±32.767"},
        {"tile 0 0 0\ndraw 0 0\ninstance 0 0 0 400 0 0", "line 3: rotation about x or z beyond ±327.67"},
        {"tile 0 0 0\ndraw 0 0\ninstance 0 0 0 0 0 0 1 1 1 256",
         "line 3: value \"256\" is not a whole number"},
        {"tile 0 0 0\ndraw 0 0\ninstance 0 0 0 1 2", "line 3: \"instance\" takes 3 numbers, then optionally"},
        {"tile 0 0 0\ndraw 0 0\ngrid 0 2 1", "line 3: NX \"0\" is not a whole number 1..100000"},
        {"meshes A\nmeshes B", "line 2: \"meshes\" is given twice"},
    };
    for (const Case& c : cases) {
        std::vector<TileBlockWriter::Tile> tiles;
        std::string error;
        EXPECT_FALSE(TileBlockDescription::parse(c.text, tiles, error)) << c.text;
        // rfind from position 0 can match only at the very start, so this is a prefix test and an
        // expected text may stop before the message ends.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
        EXPECT_TRUE(tiles.empty());
    }
}

TEST(TileBlockWriter, ValuesOutsideTheirFieldsAreRefused) {
    TileBlockWriter::Tile tile{Vector3(), {{0, 0}}, {{0, Vector3(500, 0, 0), {}, {1, 1, 1}, 255}}};
    EXPECT_THROW(TileBlockWriter::encode({tile}), std::invalid_argument);
    // Replacing the whole instance also brings the position back into range, which leaves slot 1
    // as the only thing wrong.
    tile.instances[0] = {1, Vector3(), {}, {1, 1, 1}, 255};
    EXPECT_THROW(TileBlockWriter::encode({tile}), std::invalid_argument) << "no draw call 1";
    // Slot 0 is valid again, so the refusal below must come from mesh index 300, above the limit
    // of 255.
    tile.instances[0].slot = 0;
    tile.drawCalls[0] = {300, 0};
    EXPECT_THROW(TileBlockWriter::encode({tile}), std::invalid_argument);
}

}  // namespace
}  // namespace qelt::testing
