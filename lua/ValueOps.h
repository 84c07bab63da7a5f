#pragma once

#include <lua.h>

#include "engine/core/reflect/Registry.h"

namespace qelt::lua {

// The math kind of a value-type class (Vector3, Color...), or TypeKind::Other.
TypeKind mathKindOf(const ClassInfo* cls);
// Arithmetic, comparison and text form of a math value type, set on the metatable at `mt`.
void addValueMetamethods(lua_State* L, TypeKind kind, int mt);

}  // namespace qelt::lua
