#pragma once

#include <lauxlib.h>
#include <lua.h>

#include <utility>

#include "lua/EnvState.h"

namespace qelt::lua {

// True while the exception being handled is Lua's own unwinding (lua_error in the C++ build of
// Lua throws a `lua_longjmp*`), which must pass through C++ handlers untouched.
bool isLuaUnwind() noexcept;

// To be called inside a catch handler: rethrows Lua's own unwinding, and otherwise leaves the
// text of the C++ exception ("where: what") on the Lua stack, for the caller to raise as a Lua
// error once it has left the handler.
void keepExceptionText(lua_State* L);

// Runs `body` counted as a call into script code: for C functions reached from script code that
// someone else's lua_pcall entered, so that calls back into Lua made meanwhile know they are nested.
template <class Body, class... Args>
[[gnu::noinline]] int callCountedAsEntered(lua_State* L, Body&& body, Args&&... args) {
    EnteredScope entered(envOf(L));
    return std::forward<Body>(body)(L, std::forward<Args>(args)...);
}

// The binding's one error boundary: runs `body(L, args...)` so that a C++ exception never
// unwinds through Lua frames. The exception is caught here, its text kept on the Lua stack, the
// catch scope left, and only then the Lua error raised. Lua's own errors pass through unchanged.
// Script code that the environment runs is already counted as entered, so the usual call only
// reads the count.
template <class Body, class... Args>
[[gnu::always_inline]] inline int protect(lua_State* L, Body&& body, Args&&... args) {
    try {
        if (envOf(L)->entered == 0) [[unlikely]] {
            return callCountedAsEntered(L, std::forward<Body>(body), std::forward<Args>(args)...);
        }
        return std::forward<Body>(body)(L, std::forward<Args>(args)...);
    } catch (...) {
        keepExceptionText(L);
    }
    return lua_error(L);
}

// A C function wrapped in the error boundary.
template <lua_CFunction F>
int guarded(lua_State* L) {
    return protect(L, F);
}

}  // namespace qelt::lua
