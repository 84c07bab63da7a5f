#include <gtest/gtest.h>

#include <lauxlib.h>
#include <lua.h>

#include "lua/StackBalance.h"

using qelt::lua::StackBalance;

// The guard is compiled in where assertions are (Debug and sanitizer builds) and checks builders
// there; release builds carry nothing of it.
TEST(StackBalanceDeathTest, StopsAtABuilderThatLeavesTheStackUnbalanced) {
#ifdef NDEBUG
    GTEST_SKIP() << "compiled out in release builds";
#else
    lua_State* L = luaL_newstate();
    {
        StackBalance balanced(L, 1, "a balanced builder");
        lua_pushnil(L);
    }
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_DEATH(
        {
            StackBalance unbalanced(L, 0, "a leaky builder");
            lua_pushnil(L);
        },
        "Lua stack unbalanced after a leaky builder: top 2, expected 1");
    lua_close(L);
#endif
}
