#pragma once

#include <lua.h>

#include "engine/core/reflect/Registry.h"

// Containers (arrays, maps), events and C++ functions as scripts see them: userdata that refer to
// C++ storage (or own a copy of it), with methods and metamethods by kind.
namespace qelt::lua {

// Fills the metatable at `mt` of the userdata of `type` (an array, map, event or function type).
void fillReferenceMetatable(lua_State* L, const TypeInfo* type, int mt);

}  // namespace qelt::lua
