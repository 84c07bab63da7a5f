#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "lua/LuaEnv.h"
#include "src/luahost/MainLua.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {

// A fresh engine on a manual clock per test, the console captured, and the process-wide state of the
// host (script dictionary, quit flag, seams, mini-game state) back at its start values.
class HostFixture : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a script into the host's dictionary under its module name.
    static void script(const std::string& module, std::string_view text);
    // Adds the host to a new scene object, with `firstLua` as the first script module.
    MainLua* startHost(std::string_view firstLua);
    lua::LuaEnv& env() { return *MainLua::Instance()->GetEnv(); }

    // Console exceptions so far.
    int exceptions() const;

    std::filesystem::path dir;
};

}  // namespace qelt::test
