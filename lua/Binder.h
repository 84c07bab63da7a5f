#pragma once

#include <lauxlib.h>
#include <lua.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/reflect/Registry.h"
#include "lua/EnvState.h"
#include "lua/MemberIndex.h"

namespace qelt::lua {

// A precomputed conversion of one parameter or result on the short path of a call.
enum class FastKind : std::uint8_t { None, Void, Bool, Int32, Int64, Float, Double, Value, Object };

// How a single-overload method with few, simple parameters is called without the generic
// marshalling (usable == false sends every call down the generic path).
struct FastPlan {
    static constexpr int kMaxParams = 4;
    bool usable = false;
    std::uint8_t arity = 0;
    FastKind params[kMaxParams] = {};
    FastKind result = FastKind::None;
};

struct MethodBinding;
// Calls a bound method with its arguments on the stack; returns the result count.
using MethodCaller = int (*)(lua_State*, MethodBinding*);

// What a method's C function needs at call time.
struct MethodBinding {
    const MethodInfo* method = nullptr;
    const ClassInfo* cls = nullptr;     // the class whose table holds the closure
    const Overload* single = nullptr;   // set when there is exactly one overload
    FastPlan plan;
    int slot = -1;                      // its own light C function, when it has one
    MethodCaller entry = nullptr;       // the guarded caller, compiled for its exact shape where it has one
};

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
    static void pushMethodClosure(lua_State* L, const ClassInfo* cls, const MethodInfo* method);
    static MethodBinding* methodBinding(const ClassInfo* cls, const MethodInfo* method);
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
