#pragma once

#include <lua.h>

namespace qelt::lua {

// Replaces coroutine.resume and coroutine.wrap of the state by versions that behave the same and
// also record, for calls from C++ into Lua, which thread is running (EnvState::running).
void trackCoroutines(lua_State* L);

}  // namespace qelt::lua
