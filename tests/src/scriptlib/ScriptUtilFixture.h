#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "lua/LuaEnv.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {

// A script world for the utility library: the test engine on a manual clock (frames of one fixed
// step), and a Lua environment whose allocator counts bytes, so a test sees what a call allocates.
class ScriptUtilFixture : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override {
        frameStep = engine->time().fixedDeltaTime();
        engine->frameLoop().step();
        env = std::make_unique<lua::LuaEnv>(&countingAlloc, &allocated);
    }
    void TearDown() override {
        env.reset();
        stopEngine();
    }

    // The console's error lines so far.
    std::vector<std::string> errorLines() const {
        std::vector<std::string> out;
        for (const auto& [type, text] : logLines())
            if (type == LogType::Error) out.push_back(text);
        return out;
    }

    // Runs the script inside a coroutine, as game code runs; a script error fails the test.
    void run(const std::string& script) {
        env->doString("local co = coroutine.create(function()\n" + script +
                      "\nend)\nlocal ok, err = coroutine.resume(co)\nassert(ok, err)");
    }
    // Lua bytes allocated by calling the global `loop` with n rounds, the collector stopped; compare
    // two counts so that the fixed cost of the call itself cancels out.
    std::size_t allocatedByRounds(const char* loop, int n) {
        env->doString("collectgarbage('stop')");
        const std::size_t before = allocated;
        env->function(loop).call<void>(n);
        const std::size_t used = allocated - before;
        env->doString("collectgarbage('restart')");
        return used;
    }

    static void* countingAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
        auto* total = static_cast<std::size_t*>(ud);
        if (nsize == 0) {
            std::free(ptr);
            return nullptr;
        }
        if (nsize > (ptr ? osize : 0)) *total += nsize - (ptr ? osize : 0);
        return std::realloc(ptr, nsize);
    }

    std::size_t allocated = 0;
    std::unique_ptr<lua::LuaEnv> env;
};

}  // namespace qelt::test
