#pragma once

#include <lauxlib.h>
#include <lua.h>

#include <exception>

#include "lua/EnvState.h"

namespace qelt::lua {

// True while the exception being handled is Lua's own unwinding (lua_error in the C++ build of
// Lua throws a `lua_longjmp*`), which must pass through C++ handlers untouched.
bool isLuaUnwind() noexcept;

// Wraps a C function so that a C++ exception never unwinds through Lua frames: it is caught in
// the function, its text is kept on the Lua stack, the catch scope is left, and only then the
// Lua error is raised. Lua's own errors pass through unchanged.
template <lua_CFunction F>
int guarded(lua_State* L) {
    try {
        CallScope scope(L);
        return F(L);
    } catch (const std::exception& e) {
        luaL_where(L, 1);
        lua_pushstring(L, e.what());
        lua_concat(L, 2);
    } catch (...) {
        if (isLuaUnwind()) throw;
        luaL_where(L, 1);
        lua_pushstring(L, "unknown C++ exception");
        lua_concat(L, 2);
    }
    return lua_error(L);
}

}  // namespace qelt::lua
