#pragma once

#include <lauxlib.h>
#include <lua.h>

#include "lua/EnvState.h"

namespace qelt::lua {

// True while the exception being handled is Lua's own unwinding (lua_error in the C++ build of
// Lua throws a `lua_longjmp*`), which must pass through C++ handlers untouched.
bool isLuaUnwind() noexcept;

// To be called inside a catch handler: rethrows Lua's own unwinding, and otherwise leaves the
// text of the C++ exception ("where: what") on the Lua stack, for the caller to raise as a Lua
// error once it has left the handler.
void keepExceptionText(lua_State* L);

// Wraps a C function so that a C++ exception never unwinds through Lua frames: it is caught in
// the function, its text is kept on the Lua stack, the catch scope is left, and only then the
// Lua error is raised. Lua's own errors pass through unchanged.
template <lua_CFunction F>
int guarded(lua_State* L) {
    try {
        CallScope scope(L);
        return F(L);
    } catch (...) {
        keepExceptionText(L);
    }
    return lua_error(L);
}

}  // namespace qelt::lua
