#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lua/LuaEnv.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {

// A test engine whose data folder is <project>/game/client/Assets, so the tables'
// "/../../GameLua/Config/Excel/..." paths land in <project>/game and the map-type file's
// "/../../../ExcelConfig" in <project>; the process-wide caches, registries
// and the editor asset loader start empty.
class MapFixture : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an exported table under GameLua/Config/Excel.
    void table(const std::string& fileName, const std::string& text) const;
    // Writes a file anywhere under the project.
    void projectFile(const std::string& relative, const std::string& bytes) const;
    std::vector<std::string> errorLines() const;
    // Runs a script in a coroutine of a fresh environment, as game code runs; an error fails the test.
    void run(const std::string& script);

    static void resetProcessState();

    std::filesystem::path project;
    std::unique_ptr<lua::LuaEnv> env;
};

}  // namespace qelt::test
