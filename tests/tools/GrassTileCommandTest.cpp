/*
 * Runs the built qelt-pack executable with its grass-tile command as a child process and checks
 * what it leaves behind. Each test writes a text description into its own scratch folder, passes
 * the output path first and the description second, then checks the exit status, the captured
 * output and the file on disk. The good case is read back through TileBlockReader, so the tool and
 * the reader must agree on the byte layout.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/scene/TileBlockReader.h"
#include "tests/support/ChildProcess.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

class GrassTileCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("qelt_grass_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Drops leftovers of an earlier run that happened to have the same process id and test
        // name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path describe(std::string_view text) const {
        const fs::path path = dir_ / "field.txt";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the child process opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static testing::ChildProcess::Result pack(const std::vector<std::string>& args) {
        std::vector<std::string> argv{QELT_PACK_EXE, "grass-tile"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing::ChildProcess::run(argv);
    }

    fs::path dir_;
};

TEST_F(GrassTileCommandTest, DescriptionBecomesABlockTheClientReads) {
    const fs::path input = describe(
        "meshes Blade\nmaterials Green\n"
        "tile 0 0 0\ndraw Blade Green\ngrid 4 5 0.2\n"
        "tile 2 0 0\ndraw Blade Green\ninstance 2 0 0 0 90 0 1 1.5 1 128\n");
    const fs::path output = dir_ / "field.bytes";
    auto result = pack({output.string(), input.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // The grid gives 4 * 5 = 20 instances and the second tile adds one, hence 21.
    EXPECT_NE(result.out.find("2 tiles, 21 instances"), std::string::npos) << result.out;

    std::ifstream in(output, std::ios::binary);
    const std::vector<std::uint8_t> block((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::vector<TileData> tiles;
    std::string error;
    ASSERT_TRUE(TileBlockReader::readHeaders(block, tiles, error)) << error;
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].drawcalls[0].num, 20);
    EXPECT_EQ(tiles[1].pos, Vector3(2, 0, 0));
    // 4 + 2 * 26 + 21 * 22 = 518 bytes: one part grows with the 2 tiles, the other with the 21
    // instances.
    EXPECT_EQ(block.size(), 4u + 2 * (1 + 9 + 12 + 4) + 21 * 22);
}

TEST_F(GrassTileCommandTest, BadDescriptionsFailWithTheFileAndLineAndWriteNothing) {
    const fs::path output = dir_ / "field.bytes";
    auto result = pack({output.string(), describe("tile 0 0 0\ninstance 0 0 0\n").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("field.txt: line 2: an instance before the tile's first \"draw\""),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(output));

    result = pack({output.string(), (dir_ / "missing.txt").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot read"), std::string::npos) << result.err;

    // A wrong argument count exits with 2, while unreadable or malformed input exits with 1.
    result = pack({output.string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("grass-tile takes 2 file argument(s)"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qelt
