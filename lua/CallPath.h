#pragma once

#include <lua.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/core/reflect/Registry.h"
#include "lua/Stack.h"

// The call path of bound methods: reading arguments, choosing the overload, invoking, pushing
// results; short paths compiled for the usual shapes, and the generic path for everything else.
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

// The kinds of a call's arguments as far as the overload chooser looks at them: the stack size,
// and per argument its Lua type (integer or not for numbers) or, for the binding's userdata, its
// kind, payload type and class. Two calls with the same key get the same overload.
struct ChoiceKey {
    static constexpr int kMaxArgs = 6;
    int top = 0;
    std::uintptr_t tags[2 * kMaxArgs] = {};
    bool operator==(const ChoiceKey&) const = default;
};

// An overload the chooser picked for one key, with its short path.
struct CachedChoice {
    ChoiceKey key;
    const Overload* overload = nullptr;
    FastPlan plan;
};

struct MethodBinding;
// Calls a bound method with its arguments on the stack; returns the result count.
using MethodCaller = int (*)(lua_State*, MethodBinding*);

// What a method's C function needs at call time.
struct MethodBinding {
    const MethodInfo* method = nullptr;
    const ClassInfo* cls = nullptr;    // the class whose table holds the closure
    const Overload* single = nullptr;  // set when there is exactly one overload
    FastPlan plan;
    int slot = -1;                 // its own light C function, when it has one
    MethodCaller entry = nullptr;  // the guarded caller, compiled for its exact shape where it has one
    // Methods with several overloads remember the chooser's answers for the argument kinds
    // they meet; an entry is immutable once published, so readers need no lock.
    static constexpr int kChoices = 4;
    std::atomic<const CachedChoice*> choices[kChoices] = {};
    std::unique_ptr<CachedChoice> ownedChoices[kChoices];
    bool enumByText = false;  // some overload takes an enum, which a text argument names
};

// Value types and structs cross as userdata with inline storage, passed by pointer into them.
inline bool isValueKind(TypeKind kind) {
    return isMathKind(kind) || kind == TypeKind::Struct;
}

// The instance pointer the members of `owner` expect, from the userdata at `index`; `what` is
// the member's name for messages, or nullptr to take it from the key at stack slot 2.
[[gnu::noinline]] void* selfForSlow(lua_State* L, int index, const ClassInfo* owner, const char* what);
// The usual case inline: a live engine object of exactly the owner's class.
[[gnu::always_inline]] inline void* selfFor(lua_State* L, int index, const ClassInfo* owner,
                                            const char* what) {
    UdHeader* h = toUserdata(L, index);
    if (h && h->kind == UdKind::Object && h->cls == owner) {
        ObjectLifeline* life = static_cast<ObjectUd*>(h)->lifeline.get();
        if (!life->destroyed && life->object) return life->object;
    }
    return selfForSlow(L, index, owner, what);
}

// How a call of `ov` can take the short path (usable == false when it cannot).
FastPlan planFor(const Overload* ov);

// Reads the arguments at first.., calls, pushes the result (and values of out parameters that
// are not value userdata); returns the result count.
int invokeOverload(lua_State* L, const Overload* ov, void* self, int first, const char* method);

// ---- Conversions of the short paths, compiled for one kind each: shared by the method callers
// and the member accessors.

union FastCell {
    bool b;
    std::int32_t i32;
    float f;
    Object* o;
};

template <FastKind K>
[[gnu::always_inline]] inline bool readFast(lua_State* L, int index, const ParamInfo& p, FastCell& cell,
                                            void*& arg) {
    int ok = 1;
    if constexpr (K == FastKind::Int32) {
        cell.i32 = static_cast<std::int32_t>(lua_tointegerx(L, index, &ok));
        arg = &cell;
    } else if constexpr (K == FastKind::Float) {
        cell.f = static_cast<float>(lua_tonumberx(L, index, &ok));
        arg = &cell;
    } else if constexpr (K == FastKind::Bool) {
        int t = lua_type(L, index);
        ok = t == LUA_TBOOLEAN || t == LUA_TNIL;
        cell.b = lua_toboolean(L, index) != 0;
        arg = &cell;
    } else if constexpr (K == FastKind::Value) {
        arg = toValue(L, index, p.type);
        ok = arg != nullptr;
    } else if constexpr (K == FastKind::Object) {
        Object* o = nullptr;
        if (!lua_isnil(L, index)) {
            UdHeader* h = toUserdata(L, index);
            ok = h && h->kind == UdKind::Object && h->cls->derivesFrom(p.type->cls);
            if (ok) o = static_cast<ObjectUd*>(h)->lifeline->object;
        }
        if (ok) p.type->object->store(&cell, o);
        arg = &cell;
    }
    return ok != 0;
}

template <FastKind R>
[[gnu::always_inline]] inline int invokeFast(lua_State* L, const Overload* ov, void* self,
                                             void* const* args) {
    if constexpr (R == FastKind::Void) {
        ov->invoke(self, args, nullptr);
        return 0;
    } else if constexpr (R == FastKind::Value) {
        const TypeInfo* rt = ov->result();
        pushValueUserdata(L, rt, UdKind::Value, [&](void* payload) { ov->invoke(self, args, payload); });
        return 1;
    } else {
        union {
            bool b;
            std::int32_t i32;
            std::int64_t i64;
            float f;
            double d;
            void* p;
        } result;
        ov->invoke(self, args, &result);
        if constexpr (R == FastKind::Bool)
            lua_pushboolean(L, result.b);
        else if constexpr (R == FastKind::Int32)
            lua_pushinteger(L, result.i32);
        else if constexpr (R == FastKind::Int64)
            lua_pushinteger(L, result.i64);
        else if constexpr (R == FastKind::Float)
            lua_pushnumber(L, result.f);
        else if constexpr (R == FastKind::Double)
            lua_pushnumber(L, result.d);
        else if constexpr (R == FastKind::Object)
            pushObject(L, ov->result()->object->load(&result), ov->result()->cls);
        return 1;
    }
}

// The binding of a method of a class (kept once for the program, as it does not depend on the
// environment).
MethodBinding* methodBinding(const ClassInfo* cls, const MethodInfo* method);
// Pushes the C function that calls the method.
void pushMethodClosure(lua_State* L, const ClassInfo* cls, const MethodInfo* method);
// Class(...) as a constructor (the binding of the constructors as upvalue).
int callConstructor(lua_State* L);

}  // namespace qelt::lua
