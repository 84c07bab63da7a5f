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

namespace qelt::test {

// A fresh engine on a manual clock per test, the console captured, and the process-wide state of the
// host (script dictionary, quit flag, seams, mini-game state) back at its start values.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a script into the host's dictionary under its module name.
    static void script(const std::string& module, std::string_view text);
    // Adds the host to a new scene object, with `firstLua` as the first script module.
    MainLua* startHost(std::string_view firstLua);
    lua::LuaEnv& env() { return *MainLua::Instance()->GetEnv(); }

    // Advances the clock by dt, then runs one frame.
    void frame(double dt = 0.02);
    void frames(int n, double dt = 0.02);

    // Console messages of that type containing `part`.
    int logged(LogType type, std::string_view part) const;
    int exceptions() const;

    std::filesystem::path dir;
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    std::vector<std::pair<LogType, std::string>> logs;
};

}  // namespace qelt::test
