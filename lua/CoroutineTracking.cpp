#include "lua/CoroutineTracking.h"

#include <lauxlib.h>
#include <lualib.h>

#include "lua/EnvState.h"
#include "lua/StackBalance.h"

// The resume and wrap of Lua's coroutine library, with the switch of threads recorded around
// lua_resume. They keep the library's messages and results, so scripts see no difference.
namespace qelt::lua {

namespace {

lua_State* coroutineArgument(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argexpected(L, co, 1, "coroutine");
    return co;
}

// Resumes `co` with the `narg` values at the top of L; moves its results (or the error message)
// to L. Returns the result count, or -1 on an error.
int resumeOn(lua_State* L, lua_State* co, int narg) {
    if (!lua_checkstack(co, narg)) {
        lua_pushliteral(L, "too many arguments to resume");
        return -1;
    }
    lua_xmove(L, co, narg);
    int results = 0;
    int status;
    {
        RunningThread running(envOf(L), co);
        status = lua_resume(co, L, narg, &results);
    }
    if (status == LUA_OK || status == LUA_YIELD) {
        if (!lua_checkstack(L, results + 1)) {
            lua_pop(co, results);
            lua_pushliteral(L, "too many results to resume");
            return -1;
        }
        lua_xmove(co, L, results);
        return results;
    }
    lua_xmove(co, L, 1);
    return -1;
}

int resume(lua_State* L) {
    lua_State* co = coroutineArgument(L);
    const int results = resumeOn(L, co, lua_gettop(L) - 1);
    if (results < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(results + 1));
    return results + 1;
}

int callWrapped(lua_State* L) {
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int results = resumeOn(L, co, lua_gettop(L));
    if (results >= 0) return results;
    int status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD) {
        // An error in the coroutine: its to-be-closed variables are closed on its own stack.
        {
            RunningThread running(envOf(L), co);
            status = lua_resetthread(co);
        }
        lua_xmove(co, L, 1);
    }
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int wrap(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, callWrapped, 1);
    return 1;
}

}  // namespace

void trackCoroutines(lua_State* L) {
    StackBalance balance(L, 0, "the coroutine library");
    envOf(L)->running = L;
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    if (lua_getfield(L, -1, LUA_COLIBNAME) == LUA_TTABLE) {
        lua_pushcfunction(L, resume);
        lua_setfield(L, -2, "resume");
        lua_pushcfunction(L, wrap);
        lua_setfield(L, -2, "wrap");
    }
    lua_pop(L, 2);
}

}  // namespace qelt::lua
