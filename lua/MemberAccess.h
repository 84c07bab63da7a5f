#pragma once

#include <lua.h>

#include <cstdint>

#include "engine/core/reflect/Registry.h"

// Reading and writing fields and properties from scripts: instance members through the instance
// metatable, static members through the class table's.
namespace qelt::lua {

struct MemberBinding;
// Reads (pushes) or writes an instance member: the instance at stack slot 1, a value to write at 3.
using MemberAccessor = int (*)(lua_State*, const MemberBinding*);

// What an instance or static member entry stands for (a light userdata in the member tables).
struct MemberBinding {
    enum class Kind : std::uint8_t { Field, Property } kind = Kind::Field;
    const FieldInfo* field = nullptr;
    const PropertyInfo* property = nullptr;
    const ClassInfo* owner = nullptr;
    // Chosen for the member's kind, so that the usual ones skip the generic slot marshalling.
    MemberAccessor get = nullptr;
    MemberAccessor set = nullptr;
};

// Gives an instance member its reader and writer, chosen for its kind so that the usual ones skip
// the generic slot marshalling (static members are read through the class table's functions).
void chooseAccessors(MemberBinding& mb);

// __index and __newindex of instances: the member table as upvalue 1 (and, for __newindex, the
// member index as upvalue 2).
int instanceIndex(lua_State* L);
int instanceNewIndex(lua_State* L);
// __index and __newindex of class tables: the static member table as upvalue 1.
int staticIndex(lua_State* L);
int staticNewIndex(lua_State* L);

}  // namespace qelt::lua
