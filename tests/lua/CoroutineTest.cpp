#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "lua/LuaEnv.h"
#include "tests/lua/Widgets.h"

using namespace qelt;
using namespace qelt::lua;
using qelt::test::Widget;

// Scripts run most of their work inside coroutines: every value the binding hands out, and every
// call back into a script, must land on the stack of the coroutine that asked for it.

namespace {

// A host function that, like the host's lazily fetched listeners, looks a global up and calls it
// while a script is running.
int callGlobal(lua_State* L) {
    LuaFunction f = LuaEnv::from(L)->function(luaL_checkstring(L, 1));
    lua_pushinteger(L, f ? f.call<int>(static_cast<int>(luaL_checkinteger(L, 2))) : -1);
    return 1;
}

// Calls two globals in turn; the second must run where the first was called from, whatever
// coroutines the first one ran.
int callTwice(lua_State* L) {
    LuaEnv* env = LuaEnv::from(L);
    env->function(luaL_checkstring(L, 1)).call();
    lua_pushinteger(L, env->function(luaL_checkstring(L, 2)).call<int>());
    return 1;
}

// A fresh environment and widget per script, so that class tables and metatables are first
// built from inside the coroutine.
struct World {
    World() {
        widget.Items = {10, 20, 30};
        widget.Scores = {{"a", 1}};
        widget.Transform = [](int v) { return v * 10; };
        env.set("w", &widget);
        env.registerFunction("Host.CallGlobal", callGlobal);
        env.registerFunction("Host.CallTwice", callTwice);
        // Script functions that C++ calls check that they run on the coroutine that called C++.
        env.doString(R"(
            function onCoroutine() local _, main = coroutine.running(); return not main end
            function Inc(v) assert(onCoroutine(), 'Inc ran on the main thread'); return v + 1 end
        )");
    }
    void run(const std::string& script) {
        try {
            env.doString(script, "test");
        } catch (const LuaError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    Widget widget{"main"};
    LuaEnv env;
};

struct Case {
    const char* name;
    const char* body;  // runs inside a coroutine, resumed twice with a yield between
};

}  // namespace

TEST(Coroutines, EveryKindOfResultLandsOnTheCallingCoroutine) {
    const Case cases[] = {
        {"value types",
         "local v = Vector3(1, 2, 3); coroutine.yield()\n"
         "assert(v + Vector3.one == Vector3(2, 3, 4) and w.Offset == Vector3(1, 2, 3), 'v + Vector3.one == "
         "Vector3(2, 3, 4) and w.Offset == Vector3(1, 2, 3)')\n"
         "local c = Color(1, 0, 0, 1) * 2; local q = Quaternion.Euler(0, 90, 0) * Vector3(0, 0, 1)\n"
         "assert(c.r == 2 and math.abs(q.x - 1) < 1e-5 and Rect(0, 0, 2, 2):Contains(Vector2(1, 1)), 'c.r == "
         "2 and math.abs(q.x - 1) < 1e-5 and Rect(0, 0, 2, 2):Contains(Vector2(1, 1))')\n"
         "local f = Vector3(0, 0, 0); w:Fill(f); assert(f == Vector3(1, 2, 3), 'f == Vector3(1, 2, 3)')"},
        {"objects",
         "local c = w:MakeChild('kid'); coroutine.yield()\n"
         "assert(c == w:Child(0) and c.name == 'kid' and not IsNull(c), [=[c == w:Child(0) and c.name == "
         "'kid' and not IsNull(c)]=])\n"
         "w.Partner = c; coroutine.yield(); assert(w.Partner == c, 'w.Partner == c'); w.Partner = nil"},
        {"records",
         "local n = Note('hi', 3); coroutine.yield(); n.replies:Add(Note.new())\n"
         "assert(n:Weigh(2) == 6 and #n.replies == 1 and w:Pinned().text == 'pinned', [=[n:Weigh(2) == 6 and "
         "#n.replies == 1 and w:Pinned().text == 'pinned']=])"},
        {"containers",
         "local items = w.Items; coroutine.yield(); items:Add(40)\n"
         "local sum = 0; for _, v in pairs(items) do sum = sum + v end\n"
         "assert(sum == 100 and w:Doubled()[3] == 80 and w.Scores.a == 1, 'sum == 100 and w:Doubled()[3] == "
         "80 and w.Scores.a == 1')\n"
         "for k, v in pairs(w.Scores) do assert(k == 'a' and v == 1, [=[k == 'a' and v == 1]=]) end"},
        {"callables",
         "local f = function(v) assert(onCoroutine(), 'onCoroutine()'); return v + 1 end; w.Transform = f; "
         "coroutine.yield()\n"
         "assert(w:CallTransform(41) == 42 and w.Transform == f, 'w:CallTransform(41) == 42 and w.Transform "
         "== f')\n"
         "local seen = 0; local h = function(v) assert(onCoroutine(), 'onCoroutine()'); seen = seen + v end\n"
         "w.Clicked = w.Clicked + h; w:Click(2); coroutine.yield(); w.Clicked:Invoke(3)\n"
         "w.Clicked = w.Clicked - h; w:Click(5); assert(seen == 5 and w.Clicked.Count == 0, 'seen == 5 and "
         "w.Clicked.Count == 0')\n"
         "assert(Host.CallGlobal('Inc', 1) == 2, [=[Host.CallGlobal('Inc', 1) == 2]=])"},
        {"C++ callables",
         "local t = w.Transform; coroutine.yield(); assert(t(4) == 40 and w:CallTransform(2) == 20, 't(4) == "
         "40 and w:CallTransform(2) == 20')\n"
         "w.Transform = t; assert(w:CallTransform(3) == 30, 'w:CallTransform(3) == 30')"},
        {"enums and statics",
         "coroutine.yield(); assert(Widget.Mood.Angry == 5 and Widget.Twice(4) == 8, 'Widget.Mood.Angry == 5 "
         "and Widget.Twice(4) == 8')\n"
         "assert(Framework.SDK.VeySDK.Echo('a') == 'sdk:a', [=[Framework.SDK.VeySDK.Echo('a') == "
         "'sdk:a']=])"},
        {"errors from C++",
         "local ok, err = pcall(function() w:Throw('kaput') end); coroutine.yield()\n"
         "assert(not ok and err:find('kaput'), [=[not ok and err:find('kaput')]=])\n"
         "ok, err = pcall(function() return w:Add({}) end); assert(not ok and err:find('no overload'), "
         "[=[not ok and err:find('no overload')]=])"},
        {"errors from a handler C++ calls",
         "w.Transform = function(v) error('inner ' .. v) end; coroutine.yield()\n"
         "local ok, err = pcall(function() return w:CallTransform(7) end)\n"
         "assert(not ok and err:find('inner 7'), [=[not ok and err:find('inner 7')]=])"},
        {"a call from C++ after another coroutine ran",
         "local me = coroutine.running()\n"
         "function Hop() local co2 = coroutine.wrap(function() w:Add(1); w.Level = w.Level; "
         "coroutine.yield() end)\n"
         "  co2(); return 0 end\n"
         "function Here() return coroutine.running() == me and 1 or 0 end\n"
         "coroutine.yield(); assert(Host.CallTwice('Hop', 'Here') == 1, [=[Host.CallTwice('Hop', 'Here') == "
         "1]=])"},
        {"yield inside a handler C++ calls",
         "w.Transform = function(v) coroutine.yield(v) end\n"
         "local ok, err = pcall(function() return w:CallTransform(1) end)\n"
         "assert(not ok and err:find('C%-call boundary'), [=[not ok and err:find('C%-call boundary')]=])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.run(std::string("local co = coroutine.wrap(function()\n") + c.body +
                  "\nreturn 'done' end)\n"
                  "local r repeat r = co() until r == 'done'");
    }
}

TEST(Coroutines, ErrorsLeaveTheCoroutineAndKeepTheEnvironmentUsable) {
    World world;
    world.run(R"(
        local function failing(body)
            local co = coroutine.create(function() coroutine.yield(Vector3(1, 2, 3)); body() end)
            local ok, v = coroutine.resume(co)
            assert(ok and v == Vector3(1, 2, 3), 'ok and v == Vector3(1, 2, 3)')
            local ok2, err = coroutine.resume(co)
            assert(not ok2 and coroutine.status(co) == 'dead', [=[not ok2 and coroutine.status(co) == 'dead']=])
            return err
        end
        assert(failing(function() w:Throw('from C++') end):find('from C%+%+'), [=[failing(function() w:Throw('from C++') end):find('from C%+%+')]=])
        assert(failing(function() error('from Lua') end):find('from Lua'), [=[failing(function() error('from Lua') end):find('from Lua')]=])
        w.Transform = function(v) error('handler ' .. v) end
        assert(failing(function() w:CallTransform(5) end):find('handler 5'), [=[failing(function() w:CallTransform(5) end):find('handler 5')]=])
        assert(failing(function() return w:MakeChild('x'):Add({}) end):find('no overload'), [=[failing(function() return w:MakeChild('x'):Add({}) end):find('no overload')]=])
        local wrapped = coroutine.wrap(function() coroutine.yield(); error('through wrap') end)
        wrapped()
        local ok, err = pcall(wrapped)
        assert(not ok and err:find('through wrap'), [=[not ok and err:find('through wrap')]=])
    )");
    // Nothing was left behind on the main stack but the pinned message handler.
    EXPECT_EQ(lua_gettop(world.env.state()), 1);
    EXPECT_EQ(world.env.evaluate<int>("return w:Add(2, 3)"), 5);
}

TEST(Coroutines, CallsFromCppAtTheTopLevelRunOnTheMainThread) {
    World world;
    // The script leaves a suspended coroutine whose last calls went into C++.
    world.run(R"(
        function OnMain(v) local _, main = coroutine.running(); assert(main, 'not on the main thread'); return v end
        co = coroutine.create(function() w:Add(1); w.Level = w:Add(2); local n = w.name; coroutine.yield() end)
        assert(coroutine.resume(co) and coroutine.status(co) == 'suspended', [=[coroutine.resume(co) and coroutine.status(co) == 'suspended']=])
    )");
    auto onMain = world.env.hook<int(int)>("OnMain");
    EXPECT_EQ(onMain(7), 7);
    EXPECT_EQ(world.env.get<int>("w.Level"), 3);
    EXPECT_EQ(onMain(8), 8);
    world.run(
        "assert(coroutine.resume(co) and coroutine.status(co) == 'dead', [=[coroutine.resume(co) and "
        "coroutine.status(co) == 'dead']=])");
    EXPECT_EQ(world.env.evaluate<int>("return OnMain(9)"), 9);
    EXPECT_EQ(lua_gettop(world.env.state()), 1);
}

// The hook a host function calls while script code runs.
Hook<int(int)>* heldHook = nullptr;
int callHeldHook(lua_State* L) {
    lua_pushinteger(L, (*heldHook)(static_cast<int>(luaL_checkinteger(L, 1))));
    return 1;
}

// A hook takes its short path only at the top level of an open environment: called while a
// coroutine runs it lands on that coroutine, and a failed call leaves the top level as it was.
TEST(Coroutines, HooksCalledWhileScriptsRunLandOnTheCallingCoroutine) {
    World world;
    world.env.registerFunction("Host.CallHook", callHeldHook);
    world.run(R"(
        function OnMain(v) local _, main = coroutine.running(); assert(main, 'not on the main thread'); return v end
        function Fails(v) error('hook failed ' .. v) end
    )");
    auto inc = world.env.hook<int(int)>("Inc");
    auto onMain = world.env.hook<int(int)>("OnMain");
    auto fails = world.env.hook<void(int)>("Fails");
    heldHook = &inc;
    for (int round = 0; round < 3; ++round) {
        world.run("local co = coroutine.wrap(function() return Host.CallHook(4) end); assert(co() == 5)");
        EXPECT_THROW(fails(round), LuaError);
        EXPECT_EQ(onMain(round), round);
        EXPECT_EQ(lua_gettop(world.env.state()), 1);
    }
    heldHook = &onMain;
    world.run("assert(Host.CallHook(6) == 6)");
    heldHook = nullptr;
}

// Script code entered by a plain lua_pcall of the host's own (not through the environment) still
// gets calls back into Lua on the right stack, with their own message handler, on the main thread
// and in coroutines.
TEST(Coroutines, ScriptsEnteredByAPlainPcallCallBackSafely) {
    World world;
    lua_State* L = world.env.state();
    const char* script = R"(
        function Plus(v) assert(not onCoroutine(), 'Plus ran on a coroutine'); return v + 1 end
        w.Transform = function(v) if v < 0 then error('inner ' .. v) end; return v + 1 end
        assert(w:CallTransform(1) == 2 and Host.CallGlobal('Plus', 1) == 2)
        local ok, err = pcall(function() return w:CallTransform(-7) end)
        assert(not ok and err:find('inner %-7'), err)
        local co = coroutine.wrap(function() return Host.CallGlobal('Inc', 4) end)
        assert(co() == 5)
        w:CallTransform(-8)
    )";
    ASSERT_EQ(luaL_loadstring(L, script), LUA_OK);
    ASSERT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("inner -8"), std::string::npos) << lua_tostring(L, -1);
    lua_pop(L, 1);
    // Back at the top level, a call from C++ uses the pinned handler again.
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(world.env.evaluate<int>("return Inc ~= nil and w:CallTransform(2) or 0"), 3);
}
