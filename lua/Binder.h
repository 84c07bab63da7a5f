#pragma once

#include <lauxlib.h>
#include <lua.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/reflect/Registry.h"
#include "lua/EnvState.h"
#include "lua/MemberAccess.h"
#include "lua/MemberIndex.h"

namespace qelt::lua {

// The per-environment side of the binding: class tables, instance metatables (built once per
// class, on first use), member bindings and the object identity cache. They live in the registry,
// which every thread of the environment shares, so each operation works on the stack of the
// thread it is given: the coroutine that called, not the main thread.
class Binder {
public:
    Binder(lua_State* L, std::shared_ptr<EnvState> env);
    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;

    static Binder& of(lua_State* L) noexcept { return *envOf(L)->binder; }
    const std::shared_ptr<EnvState>& env() const noexcept { return env_; }

    // Installs every registered class and enum as globals, the value-type constructors and IsNull.
    void installGlobals(lua_State* L);
    // Pushes the class table of `cls` (built on first use).
    void pushClassTable(lua_State* L, const ClassInfo* cls);
    // Pushes the metatable of instances of `cls` (built on first use).
    void pushInstanceMetatable(lua_State* L, const ClassInfo* cls);
    // Pushes the metatable of containers, events and C++ functions of `type`.
    void pushReferenceMetatable(lua_State* L, const TypeInfo* type);
    // Pushes the weak identity cache of engine objects.
    void pushObjectCache(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, objectCacheRef_); }

private:
    void buildInstanceMetatable(lua_State* L, const ClassInfo* cls);
    void buildClassTable(lua_State* L, const ClassInfo* cls);
    static void addRawMethods(lua_State* L, const ClassInfo* cls, int membersIndex, bool statics);
    MemberBinding* memberBinding(const Member& member);
    static void setGlobalPath(lua_State* L, std::string_view path);
    static void pushEnumTable(lua_State* L, const EnumInfo* info);

    std::shared_ptr<EnvState> env_;
    int objectCacheRef_ = LUA_NOREF;
    std::deque<MemberBinding> members_;
    std::deque<MemberIndex> memberIndexes_;
};

}  // namespace qelt::lua
