/*
 * Reads and writes C++ fields and properties for scripts, as the index and newindex functions of
 * instances and static class tables. Each looks the key up in a member table held as an upvalue,
 * where light userdata marks a MemberBinding and other entries are returned as they are. For
 * instance members chooseAccessors has stored a reader and a writer in the binding beforehand: a
 * specialised one for simple types, or a generic one that ends in getMember or setMember. Static
 * access calls those two directly, with a null self.
 */
#include "lua/MemberAccess.h"

#include <lauxlib.h>

#include <memory>
#include <string>
#include <type_traits>

#include "lua/Binder.h"
#include "lua/CallPath.h"
#include "lua/Guard.h"
#include "lua/LuaCallTarget.h"
#include "lua/MemberIndex.h"
#include "lua/Stack.h"

namespace qelt::lua {

namespace {

// Containers and events in a static field live as long as the program.
const Owner kStaticStorage{};

bool needsOwner(TypeKind kind) {
    return kind == TypeKind::Array || kind == TypeKind::Map || kind == TypeKind::Multicast;
}

// selfIndex is the stack slot of the instance, or 0 for a static member. Three scalar kinds are
// pushed directly, other field types go through pushSlot, and properties run their getter.
int getMember(lua_State* L, const MemberBinding* mb, void* self, int selfIndex) {
    if (mb->kind == MemberBinding::Kind::Field) {
        const TypeInfo* t = mb->field->type();
        void* address = mb->field->address(self);
        switch (t->kind) {
            case TypeKind::Float:
                lua_pushnumber(L, *static_cast<float*>(address));
                return 1;
            case TypeKind::Int32:
                lua_pushinteger(L, *static_cast<std::int32_t*>(address));
                return 1;
            case TypeKind::Bool:
                lua_pushboolean(L, *static_cast<bool*>(address));
                return 1;
            default:
                break;
        }
        if (!needsOwner(t->kind)) {
            pushSlot(L, t, address, nullptr);
        } else if (!selfIndex) {
            pushSlot(L, t, address, &kStaticStorage);
        } else {
            // An array, map or event read from an instance is tied to its parent: the owner
            // carries the parent's stack slot and, only when the parent is object userdata, its
            // lifeline too.
            Owner owner;
            owner.parentIndex = selfIndex;
            UdHeader* h = toUserdata(L, selfIndex);
            if (h && h->kind == UdKind::Object) owner.lifeline = static_cast<ObjectUd*>(h)->lifeline;
            pushSlot(L, t, address, &owner);
        }
        return 1;
    }
    const Overload* getter = mb->property->getter();
    if (!getter) {
        luaL_error(L, "'%s.%s' is write-only", std::string(mb->owner->name()).c_str(),
                   mb->property->name().data());
    }
    return invokeOverload(L, getter, self, 0, mb->property->name().data());
}

void assignMulticast(lua_State* L, const TypeInfo* t, void* target, int valueIndex) {
    const MulticastOps& ops = *t->multicast;
    if (UdHeader* h = toUserdata(L, valueIndex); h && h->kind == UdKind::Multicast) {
        // Writing an event back to its own field must change nothing; going on to clear would drop
        // the handlers it already holds.
        if (static_cast<ReferenceUd*>(h)->target == target) return;  // ev = ev + f
        luaL_error(L, "cannot assign another event");
    }
    if (lua_isnil(L, valueIndex)) {
        ops.clear(target);
        return;
    }
    if (lua_type(L, valueIndex) != LUA_TFUNCTION) luaL_error(L, "an event takes functions");
    // The type test and the creation of the handler both come before clear, so a rejected value or
    // a failed creation leaves the old handlers in place. Afterwards the event has just this one
    // handler.
    auto handler =
        std::make_shared<LuaCallTarget>(LuaRef::at(Binder::of(L).env(), L, valueIndex), ops.signature);
    ops.clear(target);
    ops.add(target, std::move(handler));
}

void setMember(lua_State* L, const MemberBinding* mb, void* self, int valueIndex) {
    if (mb->kind == MemberBinding::Kind::Field) {
        const FieldInfo* f = mb->field;
        if (f->isReadOnly())
            luaL_error(L, "'%s.%s' is read-only", std::string(mb->owner->name()).c_str(), f->name().data());
        const TypeInfo* t = f->type();
        void* address = f->address(self);
        // Tests the exact type rather than lua_isnumber, so a numeric string such as "3" is left
        // to readSlot.
        if (t->kind == TypeKind::Float && lua_type(L, valueIndex) == LUA_TNUMBER) {
            *static_cast<float*>(address) = static_cast<float>(lua_tonumber(L, valueIndex));
            return;
        }
        if (t->kind == TypeKind::Multicast) {
            assignMulticast(L, t, address, valueIndex);
            return;
        }
        if (t->kind == TypeKind::StringView || t->kind == TypeKind::CString) {
            // It would point into a Lua string that the collector may free.
            luaL_error(L, "'%s.%s' is a text view and cannot be set from a script",
                       std::string(mb->owner->name()).c_str(), f->name().data());
        }
        if (!readSlot(L, valueIndex, t, address)) {
            luaL_error(L, "cannot assign %s to '%s.%s' (%s)", describeValue(L, valueIndex).c_str(),
                       std::string(mb->owner->name()).c_str(), f->name().data(),
                       std::string(t->name).c_str());
        }
        return;
    }
    const Overload* setter = mb->property->setter();
    if (!setter) {
        luaL_error(L, "'%s.%s' is read-only", std::string(mb->owner->name()).c_str(),
                   mb->property->name().data());
    }
    invokeOverload(L, setter, self, valueIndex, mb->property->name().data());
}

// ---- Instance members by kind: the reader and writer each member binding is given.

int getMemberGeneric(lua_State* L, const MemberBinding* mb) {
    return getMember(L, mb, selfFor(L, 1, mb->owner, nullptr), 1);
}

int setMemberGeneric(lua_State* L, const MemberBinding* mb) {
    // A newindex call receives object, key and value, so the value is in slot 3.
    setMember(L, mb, selfFor(L, 1, mb->owner, nullptr), 3);
    return 0;
}

template <class N>
int getScalarField(lua_State* L, const MemberBinding* mb) {
    push(L, *static_cast<const N*>(mb->field->address(selfFor(L, 1, mb->owner, nullptr))));
    return 1;
}

// The same conversions as the generic slot reader: integers take integers (and leave the rest to
// it), floating-point fields take numbers, booleans take booleans and nil.
template <class N>
int setScalarField(lua_State* L, const MemberBinding* mb) {
    void* self = selfFor(L, 1, mb->owner, nullptr);
    if constexpr (std::is_same_v<N, bool>) {
        const int t = lua_type(L, 3);
        if (t != LUA_TBOOLEAN && t != LUA_TNIL) return setMemberGeneric(L, mb);
        *static_cast<bool*>(mb->field->address(self)) = lua_toboolean(L, 3) != 0;
    } else if constexpr (std::is_integral_v<N>) {
        // True only for Lua's integer subtype: 3 is stored here, while 3.0 and "3" go to the
        // generic setter, which converts them or raises the error.
        if (!lua_isinteger(L, 3)) return setMemberGeneric(L, mb);
        *static_cast<N*>(mb->field->address(self)) = static_cast<N>(lua_tointeger(L, 3));
    } else {
        if (lua_type(L, 3) != LUA_TNUMBER) return setMemberGeneric(L, mb);
        *static_cast<N*>(mb->field->address(self)) = static_cast<N>(lua_tonumber(L, 3));
    }
    return 0;
}

template <FastKind R>
int getPropertyFast(lua_State* L, const MemberBinding* mb) {
    // A getter takes no arguments, but C++ has no zero-length arrays, so one null entry is passed.
    void* const args[1] = {nullptr};
    return invokeFast<R>(L, mb->property->getter(), selfFor(L, 1, mb->owner, nullptr), args);
}

template <FastKind P>
int setPropertyFast(lua_State* L, const MemberBinding* mb) {
    const Overload* setter = mb->property->setter();
    FastCell cell;
    void* args[2] = {nullptr, nullptr};
    // The fallback comes before invoke, so the setter is not run twice. The generic writer then
    // attempts its own conversion.
    if (!readFast<P>(L, 3, setter->params()[0], cell, args[0])) return setMemberGeneric(L, mb);
    setter->invoke(selfFor(L, 1, mb->owner, nullptr), args, nullptr);
    return 0;
}

// The type is examined here, when the binding is set up, so that a scalar read needs no switch at
// each access.
MemberAccessor fieldGetterFor(const FieldInfo* f) {
    switch (f->type()->kind) {
        case TypeKind::Bool:
            return &getScalarField<bool>;
        case TypeKind::Int32:
            return &getScalarField<std::int32_t>;
        case TypeKind::Int64:
            return &getScalarField<std::int64_t>;
        case TypeKind::Float:
            return &getScalarField<float>;
        case TypeKind::Double:
            return &getScalarField<double>;
        default:
            return &getMemberGeneric;
    }
}

MemberAccessor fieldSetterFor(const FieldInfo* f) {
    // The scalar writers do not test for read-only fields, so such a field must get the generic
    // one, which raises the error.
    if (f->isReadOnly()) return &setMemberGeneric;
    switch (f->type()->kind) {
        case TypeKind::Bool:
            return &setScalarField<bool>;
        case TypeKind::Int32:
            return &setScalarField<std::int32_t>;
        case TypeKind::Int64:
            return &setScalarField<std::int64_t>;
        case TypeKind::Float:
            return &setScalarField<float>;
        case TypeKind::Double:
            return &setScalarField<double>;
        default:
            return &setMemberGeneric;
    }
}

MemberAccessor propertyGetterFor(const PropertyInfo* p) {
    const FastPlan plan = planFor(p->getter());
    if (!plan.usable || plan.arity != 0) return &getMemberGeneric;
    switch (plan.result) {
        case FastKind::Bool:
            return &getPropertyFast<FastKind::Bool>;
        case FastKind::Int32:
            return &getPropertyFast<FastKind::Int32>;
        case FastKind::Int64:
            return &getPropertyFast<FastKind::Int64>;
        case FastKind::Float:
            return &getPropertyFast<FastKind::Float>;
        case FastKind::Double:
            return &getPropertyFast<FastKind::Double>;
        case FastKind::Value:
            return &getPropertyFast<FastKind::Value>;
        case FastKind::Object:
            return &getPropertyFast<FastKind::Object>;
        default:
            return &getMemberGeneric;
    }
}

MemberAccessor propertySetterFor(const PropertyInfo* p) {
    const FastPlan plan = planFor(p->setter());
    // setPropertyFast passes one argument and a null result pointer, so only a setter with one
    // parameter and no result qualifies. It also uses the setter without a null test, so a
    // property lacking one must get an unusable plan.
    if (!plan.usable || plan.arity != 1 || plan.result != FastKind::Void) return &setMemberGeneric;
    switch (plan.params[0]) {
        case FastKind::Bool:
            return &setPropertyFast<FastKind::Bool>;
        case FastKind::Int32:
            return &setPropertyFast<FastKind::Int32>;
        case FastKind::Float:
            return &setPropertyFast<FastKind::Float>;
        case FastKind::Value:
            return &setPropertyFast<FastKind::Value>;
        case FastKind::Object:
            return &setPropertyFast<FastKind::Object>;
        default:
            return &setMemberGeneric;
    }
}

}  // namespace

void chooseAccessors(MemberBinding& mb) {
    // Static bindings are left untouched, since their access does not go through get and set.
    // Instance bindings must pass through here before use, because the metamethods call both
    // pointers without a null test.
    if (mb.field ? mb.field->isStatic() : mb.property->isStatic()) return;
    if (mb.field) {
        mb.get = fieldGetterFor(mb.field);
        mb.set = fieldSetterFor(mb.field);
    } else {
        mb.get = propertyGetterFor(mb.property);
        mb.set = propertySetterFor(mb.property);
    }
}

namespace {

// Reads a field or property inside the error boundary.
[[gnu::noinline]] int getGuarded(lua_State* L, const MemberBinding* mb) {
    return protect(L, mb->get, mb);
}

}  // namespace

// __index of instances: methods come straight from the member table; fields and properties
// are light userdata there that say how to read them.

// The method look-up, the most frequent use, runs no C++ code that could throw and calls no
// script, so only the member reads enter the error boundary.
int instanceIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    // Anything but light userdata is returned as found: a method, or nil for an unknown name, so
    // reading a missing member raises no error. The raw look-up cannot run a metamethod.
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) return 1;
    auto* mb = static_cast<const MemberBinding*>(lua_touserdata(L, -1));
    // Restores the stack to object and key for the accessor. The binding is a plain pointer, so it
    // stays usable after its slot is gone.
    lua_pop(L, 1);
    return getGuarded(L, mb);
}

int instanceNewIndex(lua_State* L) {
    const auto* index = static_cast<const MemberIndex*>(lua_touserdata(L, lua_upvalueindex(2)));
    // Tries the key by address first, which can succeed because Lua keeps a single copy of each
    // short string. A miss is not final, since an equal long string may have another address, so
    // the member table is then asked by content.
    if (const MemberBinding* mb = index->find(lua_topointer(L, 2))) return mb->set(L, mb);
    lua_pushvalue(L, 2);
    int kind = lua_rawget(L, lua_upvalueindex(1));
    if (kind != LUA_TLIGHTUSERDATA) {
        // The userdata is needed only for the class name in the message; without a class the name
        // is shown as "?".
        UdHeader* h = toUserdata(L, 1);
        luaL_error(L,
                   kind == LUA_TNIL ? "'%s' has no field or property '%s'" : "cannot assign method '%s.%s'",
                   h && h->cls ? std::string(h->cls->name()).c_str() : "?", luaL_tolstring(L, 2, nullptr));
    }
    auto* mb = static_cast<const MemberBinding*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return mb->set(L, mb);
}

int staticIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) return 1;
    auto* mb = static_cast<const MemberBinding*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // A null self and index 0 mark static access, which makes getMember give containers
    // kStaticStorage as their owner.
    return getMember(L, mb, nullptr, 0);
}

int staticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    // Every entry that is not a binding ends here, so, unlike in instanceNewIndex, assigning to a
    // method gives the same message as an unknown name.
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
        lua_getmetatable(L, 1);
        lua_getfield(L, -1, "__name");
        luaL_error(L, "'%s' has no static field or property '%s'", lua_tostring(L, -1),
                   luaL_tolstring(L, 2, nullptr));
    }
    auto* mb = static_cast<const MemberBinding*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    setMember(L, mb, nullptr, 3);
    return 0;
}

}  // namespace qelt::lua
