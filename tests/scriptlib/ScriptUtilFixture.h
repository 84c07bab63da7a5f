#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "lua/LuaEnv.h"

namespace qelt::test {

// A script world for the utility library: an engine on a manual clock, a Lua environment whose
// allocator counts bytes (so a test sees what a call allocates), and the console's errors.
class ScriptUtilFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        engine = std::make_unique<Engine>(std::move(manual));
        engine->console().setSink([this](LogType type, std::string_view message, std::string_view) {
            if (type == LogType::Error) errors.emplace_back(message);
        });
        engine->frameLoop().step();
        env = std::make_unique<lua::LuaEnv>(&countingAlloc, &allocated);
    }
    void TearDown() override {
        env.reset();
        engine.reset();
    }

    // Runs the script inside a coroutine, as game code runs; a script error fails the test.
    void run(const std::string& script) {
        env->doString("local co = coroutine.create(function()\n" + script +
                      "\nend)\nlocal ok, err = coroutine.resume(co)\nassert(ok, err)");
    }
    void frame() {
        clock->advance(engine->time().fixedDeltaTime());
        engine->frameLoop().step();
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

    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    std::size_t allocated = 0;
    std::unique_ptr<lua::LuaEnv> env;
    std::vector<std::string> errors;
};

}  // namespace qelt::test
