/*
 * Exercises the Lua environment from the C++ side: loading modules, binding hooks to script
 * functions, passing values across, calling raw stack functions, and releasing references. Each
 * test builds its own environment, runs a short script to define globals, then reads results back
 * through typed calls or lets Lua asserts fail the script. Failures inside Lua are expected to
 * reach C++ as LuaError. The last two tests cover lifetime: dropped function references wait in a
 * queue until a tick on the main thread, and disposal ends the use of hooks still held.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "lua/LuaEnv.h"
#include "lua/RawMethods.h"
#include "tests/lua/Widgets.h"

using namespace qelt;
using namespace qelt::lua;

TEST(LuaEnv, LoaderServesEachModuleOnce) {
    // The loader captures this map and the request list by reference, so both are declared before
    // the environment and outlive it.
    std::map<std::string, std::string> scripts{
        {"First.FirstLua", "loaded = (loaded or 0) + 1; return {name = ...}"}};
    std::vector<std::string> asked;
    LuaEnv env;
    env.addLoader([&](const std::string& module) -> std::optional<std::string> {
        asked.push_back(module);
        auto it = scripts.find(module);
        // An empty optional means this loader has no such module; with nothing else to supply it,
        // require raises an error.
        if (it == scripts.end()) return std::nullopt;
        // The text is moved out before the erase, which destroys the map entry and invalidates the
        // iterator.
        std::string bytes = std::move(it->second);
        scripts.erase(it);
        return bytes;
    });
    // The second require is answered from package.loaded, so the chunk runs once and the loader
    // sees one request. Lua passes the module name to the chunk as its vararg, which is where
    // a.name comes from.
    env.doString("a = require 'First.FirstLua'; b = require 'First.FirstLua'");
    EXPECT_EQ(env.get<int>("loaded"), 1);
    EXPECT_EQ(env.get<std::string>("a.name"), "First.FirstLua");
    EXPECT_EQ(asked, std::vector<std::string>{"First.FirstLua"});
    // Once consumed, the module is gone even when Lua's own cache is cleared.
    env.doString("package.loaded['First.FirstLua'] = nil");
    EXPECT_THROW(env.doString("require 'First.FirstLua'"), LuaError);
    EXPECT_THROW(env.doString("require 'Nowhere.Module'"), LuaError);
    // Precompiled (binary) chunks are refused: only script texts are loaded.
    scripts["Binary"] = env.evaluate<std::string>("return string.dump(function() return 1 end)");
    EXPECT_THROW(env.doString("require 'Binary'"), LuaError);
}

TEST(LuaEnv, HooksFromDottedPaths) {
    LuaEnv env;
    env.doString(R"(
        VolumeLightMgr = { calls = 0 }
        function VolumeLightMgr.OnWillRenderObject(a, b, c) VolumeLightMgr.calls = VolumeLightMgr.calls + a + b + c end
        function Update(t, r, d) last = t + r + d end
        function Sum(a, b) return a + b end
    )");
    auto hook = env.hook<void(float, float, float)>("VolumeLightMgr.OnWillRenderObject");
    ASSERT_TRUE(hook);
    hook(1, 2, 3);
    hook(1, 1, 1);
    // The two calls add 1+2+3 and 1+1+1 to the counter, giving 9.
    EXPECT_EQ(env.get<int>("VolumeLightMgr.calls"), 9);
    auto sum = env.hook<int(int, int)>("Sum");
    EXPECT_EQ(sum(40, 2), 42);
    EXPECT_EQ(env.function("Sum").call<int>(1, 2), 3);
    // Missing paths give empty hooks; calling one does nothing.
    for (const char* missing : {"Nope", "VolumeLightMgr.Nope", "VolumeLightMgr.calls.x", "Update.x"}) {
        // Stepping through a number (calls.x) or a function (Update.x) counts as a missing path
        // too, not as an error.
        EXPECT_FALSE(env.hook<void()>(missing)) << missing;
    }
    env.hook<void()>("Nope")();
    // The hook stays bound to the function fetched, not to the name.
    env.doString("Sum = nil");
    EXPECT_EQ(sum(1, 1), 2);
}

TEST(LuaEnv, EngineObjectsAndBytesCrossBothWays) {
    LuaEnv env;
    test::Widget w("crossing");
    env.set("w", &w);
    env.set("payload", std::vector<std::uint8_t>{0, 1, 2, 255});
    auto echo = env.evaluate<std::vector<std::uint8_t>>("return payload");
    EXPECT_EQ(echo, (std::vector<std::uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(env.evaluate<test::Widget*>("return w"), &w);
    // Paths may run metamethods; their errors are LuaErrors, not aborts.
    env.set("Framework.SDK.VeySDK.Version", std::string("2.0"));
    EXPECT_EQ(test::Sdk::Version, "2.0");
    // The static outlives this environment, so its value is put back for other tests in the
    // process.
    test::Sdk::Version = "1.0";
    EXPECT_THROW(env.set("Widget.TickCount", 5), LuaError);
    // Level holds a number, so the further step finds nothing and the read gives a false result
    // without throwing.
    EXPECT_FALSE(env.get<int>("w.Level.x"));
    env.doString("bad = setmetatable({}, {__index = function() error('no such thing') end})");
    EXPECT_THROW(env.get<int>("bad.x"), LuaError);
    env.doString("function Take(o, bytes) return o.name .. #bytes end");
    // The script joins the object's name to the byte count: "crossing" and 3 zero bytes give
    // "crossing3".
    EXPECT_EQ(env.function("Take").call<std::string>(&w, std::vector<std::uint8_t>(3)), "crossing3");
}

namespace {
int rawLength(lua_State* L) {
    auto* v = checkValue<Vector3>(L, 1);
    lua_pushnumber(L, v->magnitude());
    return 1;
}
int rawSet(lua_State* L) {
    auto* v = checkValue<Vector3>(L, 1);
    v->x = static_cast<float>(luaL_checknumber(L, 2));
    // Dropping the number argument leaves the original vector on top, so the method returns the
    // same userdata, as the script's rawequal check requires.
    lua_settop(L, 1);
    return 1;
}
int rawThrows(lua_State*) {
    // The C++ exception must arrive in the script as an ordinary Lua error that pcall can catch,
    // with its message kept.
    throw std::runtime_error("raw failure");
}
}  // namespace

TEST(LuaEnv, RawFunctionsWorkOnTheStack) {
    RawMethods::add<Vector3>("RawLength", rawLength);
    RawMethods::add<Vector3>("RawSetX", rawSet);
    LuaEnv env;
    env.registerFunction("Util.Thrower", rawThrows);
    env.doString(R"(
        local v = Vector3(3, 4, 0)
        assert(v:RawLength() == 5, 'v:RawLength() == 5')
        assert(rawequal(v:RawSetX(6), v) and v.x == 6, 'rawequal(v:RawSetX(6), v) and v.x == 6')
        local ok, err = pcall(Util.Thrower)
        assert(not ok and err:find('raw failure'), [=[not ok and err:find('raw failure')]=])
    )");
}

TEST(LuaEnv, TickReleasesDroppedReferencesOnTheMainThreadOnly) {
    LuaEnv env;
    env.doString("function F() end; function G() end");
    auto f = env.function("F");
    auto g = env.function("G");
    EXPECT_EQ(env.pendingReleases(), 0u);
    f.reset();  // main thread: queued, not released yet
    // The reference is moved into the thread's closure and dropped there; joining first ensures
    // the release is queued before the count is read.
    std::thread([moved = std::move(g)]() mutable { moved.reset(); }).join();
    EXPECT_EQ(env.pendingReleases(), 2u);
    // Starts at 1 so that the 0 expected below can only have come from the worker's tick.
    std::size_t fromWorker = 1;
    std::thread([&] { fromWorker = env.tick(); }).join();
    EXPECT_EQ(fromWorker, 0u);
    EXPECT_EQ(env.pendingReleases(), 2u);
    EXPECT_EQ(env.tick(), 2u);
    EXPECT_EQ(env.pendingReleases(), 0u);
}

TEST(LuaEnv, DisposeMakesHooksInert) {
    LuaEnv env;
    env.doString("function F() return 1 end");
    auto f = env.hook<int()>("F");
    env.dispose();
    EXPECT_TRUE(env.disposed());
    // Unlike an empty hook, whose call does nothing, a bound hook throws once its environment is
    // disposed.
    EXPECT_THROW(f(), LuaError);
    f.reset();  // dropping after dispose is harmless
}
