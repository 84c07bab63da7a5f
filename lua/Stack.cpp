/*
 * Moves values between C++ slots and the Lua stack, and turns errors of one side into errors of
 * the other. pushSlot and readSlot switch on the reflected type's kind: numbers and text are
 * converted directly, while objects, shared pointers, structs and containers travel as userdata
 * whose UdHeader tells readSlot what they are. fitScore rates a value against a parameter without
 * converting it. The Binder supplies the metatables, and finalizeUserdata releases what a userdata
 * holds. keepExceptionText takes C++ exceptions to Lua, and throwLuaError takes Lua errors back.
 */
#include "lua/Stack.h"

#include <cxxabi.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "lua/Binder.h"
#include "lua/Guard.h"
#include "lua/LuaCallTarget.h"
#include "lua/LuaError.h"
#include "lua/StackBalance.h"

struct lua_longjmp;  // Lua's own unwinding object in its C++ build; only its type is used

namespace qelt::lua {

// Lua built as C++ raises an error by throwing a lua_longjmp*, so the type of the exception being
// handled tells it from others. With no exception in hand the answer is false.
bool isLuaUnwind() noexcept {
    const std::type_info* current = abi::__cxa_current_exception_type();
    return current && *current == typeid(lua_longjmp*);
}

// Must be called inside a catch block, as it rethrows the current exception to sort it by type. It
// leaves one string on the stack, the script position (such as "a.lua:3: ") joined with the
// exception's text; raising the Lua error is left to the caller.
void keepExceptionText(lua_State* L) {
    try {
        throw;
    } catch (const std::exception& e) {
        luaL_where(L, 1);
        lua_pushstring(L, e.what());
    } catch (...) {
        // Lua's own unwinding has to go on to the protected call that waits for it; keeping it
        // here would lose the error.
        if (isLuaUnwind()) throw;
        luaL_where(L, 1);
        lua_pushliteral(L, "unknown C++ exception");
    }
    lua_concat(L, 2);
}

// ---- Engine objects

void pushObject(lua_State* L, Object* object, const ClassInfo* staticClass) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    StackBalance balance(L, 1, "an object");
    Binder& binder = Binder::of(L);
    // The lifeline's address is the cache key, so an object pushed again while cached gives the
    // same userdata and compares equal in scripts. The userdata holds the lifeline too, which
    // keeps that address from being reused while it exists.
    ObjectLifeline* key = object->lifeline().get();
    binder.pushObjectCache(L);
    // On a hit the userdata lies above the cache table, which is removed from under it. On a miss
    // the nil is popped and the cache stays for the store below.
    if (lua_rawgetp(L, -1, key) == LUA_TUSERDATA) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    // Most objects are of exactly the class the pushing code names, which settles their class
    // without the registry's look-up by type (it hashes the type's name).
    const ClassInfo* cls = staticClass && typeid(*object) == staticClass->cppType()
                               ? staticClass
                               : Registry::instance().classOf(*object, staticClass);
    // An object for which the registry finds no class still gets the members of Object.
    if (!cls) cls = &classInfo<Object>();
    auto* ud = static_cast<ObjectUd*>(lua_newuserdatauv(L, sizeof(ObjectUd), 0));
    new (ud) ObjectUd();
    ud->kind = UdKind::Object;
    ud->cls = cls;
    ud->lifeline = object->lifeline();
    binder.pushInstanceMetatable(L, cls);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    // The stack here is cache, userdata, copy of the userdata. The store takes the copy and the
    // remove drops the cache, which leaves just the userdata.
    lua_rawsetp(L, -3, key);
    lua_remove(L, -2);
}

// Gives null, without an error, for anything but an engine object and for a destroyed one;
// checkObject is the strict form.
Object* toObject(lua_State* L, int index) noexcept {
    UdHeader* h = toUserdata(L, index);
    if (!h || h->kind != UdKind::Object) return nullptr;
    ObjectLifeline* life = static_cast<ObjectUd*>(h)->lifeline.get();
    return life->destroyed ? nullptr : life->object;
}

// A destroyed object counts as null although its userdata still exists, and so does a missing
// argument. Other kinds of userdata do not, whatever they hold.
bool isNull(lua_State* L, int index) noexcept {
    if (lua_isnoneornil(L, index)) return true;
    UdHeader* h = toUserdata(L, index);
    if (!h || h->kind != UdKind::Object) return false;
    ObjectLifeline* life = static_cast<ObjectUd*>(h)->lifeline.get();
    return life->destroyed || !life->object;
}

void raiseDestroyed(lua_State* L, const ClassInfo* cls) {
    luaL_error(L, "The object of type '%s' has been destroyed but you are still trying to access it.",
               std::string(cls->name()).c_str());
    std::abort();  // luaL_error does not return
}

// A value of the wrong class is reported as a bad argument, a destroyed object under its own class
// name. Neither error returns, so h is valid below the first test.
Object* checkObject(lua_State* L, int index, const ClassInfo* cls) {
    UdHeader* h = toUserdata(L, index);
    if (!h || h->kind != UdKind::Object || !h->cls->derivesFrom(cls)) {
        luaL_error(L, "bad argument #%d (%s expected, got %s)", index, std::string(cls->name()).c_str(),
                   describeValue(L, index).c_str());
    }
    ObjectLifeline* life = static_cast<ObjectUd*>(h)->lifeline.get();
    if (life->destroyed || !life->object) raiseDestroyed(L, h->cls);
    return life->object;
}

// Runs as __gc. Objects and shared pointers end through their struct's destructor, which lets go
// of the lifeline or the pointer. Values and functions end through the type's destroy, which
// trivial types skip.
int finalizeUserdata(lua_State* L) {
    UdHeader* h = toUserdata(L, 1);
    if (!h) return 0;
    switch (h->kind) {
        case UdKind::Object:
            static_cast<ObjectUd*>(h)->~ObjectUd();
            break;
        case UdKind::Shared:
            static_cast<SharedUd*>(h)->~SharedUd();
            break;
        case UdKind::Value:
        case UdKind::CppFunction:
            if (!h->type->trivial) h->type->destroy(valuePayload(h));
            break;
        case UdKind::Container:
        case UdKind::Multicast: {
            auto* r = static_cast<ReferenceUd*>(h);
            // Only an owned copy has a payload behind the struct; otherwise the target is C++
            // storage and is left alone. The payload goes first, while the struct can still tell.
            if (r->owned) h->type->destroy(referencePayload(r));
            r->~ReferenceUd();
            break;
        }
    }
    h->magic = 0;
    return 0;
}

// ---- Value types

void sealValueUserdata(lua_State* L, UdHeader* header) {
    header->magic = kUserdataMagic;
    Binder& binder = Binder::of(L);
    if (header->kind == UdKind::Value)
        binder.pushInstanceMetatable(L, header->cls);
    else
        binder.pushReferenceMetatable(L, header->type);
    lua_setmetatable(L, -2);
}

namespace {

// Constructs a payload as a copy of `source` (or default-constructed when null); a copy that
// throws leaves the payload destroyed.
void constructCopy(const TypeInfo* type, void* payload, const void* source) {
    if (type->trivial) {
        if (source)
            std::memcpy(payload, source, type->size);
        else if (type->construct)
            type->construct(payload);
        return;
    }
    // The payload is constructed first, so that copy writes to an object that exists; this is also
    // why a throwing copy leaves something to destroy.
    type->construct(payload);
    if (!source) return;
    try {
        type->copy(payload, source);
    } catch (...) {
        type->destroy(payload);
        throw;
    }
}

}  // namespace

void* pushValue(lua_State* L, const TypeInfo* type, const void* source) {
    if (type->align > alignof(std::max_align_t) && type->align > 8) {
        luaL_error(L, "%s is over-aligned for a script value", std::string(type->name).c_str());
    }
    return pushValueUserdata(L, type, UdKind::Value,
                             [&](void* payload) { constructCopy(type, payload, source); });
}

void* checkValue(lua_State* L, int index, const TypeInfo* type) {
    void* p = toValue(L, index, type);
    if (!p) {
        luaL_error(L, "bad argument #%d (%s expected, got %s)", index, std::string(type->name).c_str(),
                   describeValue(L, index).c_str());
    }
    return p;
}

// ---- Generic marshalling

namespace {

// The size picks the width, and the value is read as signed: one byte of 0xFF gives -1. Sizes
// other than 1, 2 and 4 are taken as eight bytes.
std::int64_t loadEnum(const TypeInfo* type, const void* slot) {
    switch (type->size) {
        case 1:
            return *static_cast<const std::int8_t*>(slot);
        case 2:
            return *static_cast<const std::int16_t*>(slot);
        case 4:
            return *static_cast<const std::int32_t*>(slot);
        default:
            return *static_cast<const std::int64_t*>(slot);
    }
}

void storeEnum(const TypeInfo* type, std::int64_t v, void* slot) {
    switch (type->size) {
        case 1:
            *static_cast<std::int8_t*>(slot) = static_cast<std::int8_t>(v);
            break;
        case 2:
            *static_cast<std::int16_t*>(slot) = static_cast<std::int16_t>(v);
            break;
        case 4:
            *static_cast<std::int32_t*>(slot) = static_cast<std::int32_t>(v);
            break;
        default:
            *static_cast<std::int64_t*>(slot) = v;
            break;
    }
}

// An integer too large for the slot wraps: 300 in a std::uint8_t becomes 44. A float loses its
// fraction, so 2.9 gives 2, while infinity and NaN, which have no integer value, give 0.
template <class N>
void storeInteger(lua_State* L, int index, void* slot) {
    if (lua_isinteger(L, index)) {
        *static_cast<N*>(slot) = static_cast<N>(lua_tointeger(L, index));
    } else {
        lua_Number n = lua_tonumber(L, index);
        *static_cast<N*>(slot) = std::isfinite(n) ? static_cast<N>(static_cast<std::int64_t>(n)) : N{};
    }
}

// The pointer is moved into the userdata, so the script shares ownership until the userdata is
// finalized. Unlike pushObject it uses no cache: pushing one pointer twice gives two userdata.
void pushShared(lua_State* L, std::shared_ptr<void> pointer, const ClassInfo* cls) {
    auto* ud = static_cast<SharedUd*>(lua_newuserdatauv(L, sizeof(SharedUd), 0));
    new (ud) SharedUd();
    ud->kind = UdKind::Shared;
    ud->cls = cls;
    ud->pointer = std::move(pointer);
    Binder::of(L).pushInstanceMetatable(L, cls);
    lua_setmetatable(L, -2);
}

// A reference userdata: to C++ storage kept alive by `owner`, or (owner null) an owned copy.
void pushReference(lua_State* L, UdKind kind, const TypeInfo* type, const void* slot, const Owner* owner) {
    // An owned copy needs room for the payload behind the struct. The one user value is for the
    // parent.
    std::size_t size = sizeof(ReferenceUd) + (owner ? 0 : type->size);
    auto* ud = static_cast<ReferenceUd*>(lua_newuserdatauv(L, size, 1));
    new (ud) ReferenceUd();
    ud->kind = kind;
    ud->type = type;
    if (owner) {
        ud->target = const_cast<void*>(slot);
        // The lifeline lets each later use check that the owning object still exists. The parent
        // in the user value keeps the garbage collector from taking it while this reference is in
        // use.
        ud->lifeline = owner->lifeline;
        if (owner->parentIndex) {
            // A negative index counts from the top, which the new userdata has raised by one, so
            // the caller's -1 is now -2. Zero means no parent.
            lua_pushvalue(L, owner->parentIndex < 0 ? owner->parentIndex - 1 : owner->parentIndex);
            lua_setiuservalue(L, -2, 1);
        }
    } else {
        void* payload = referencePayload(ud);
        type->construct(payload);
        ud->owned = true;
        ud->target = payload;
        // The userdata has no metatable yet, so Lua would not finalize it after a throw; payload
        // and struct are destroyed by hand.
        try {
            type->copy(payload, slot);
        } catch (...) {
            type->destroy(payload);
            ud->~ReferenceUd();
            ud->magic = 0;
            throw;
        }
    }
    Binder::of(L).pushReferenceMetatable(L, type);
    lua_setmetatable(L, -2);
}

void pushCppFunction(lua_State* L, const TypeInfo* type, const void* slot) {
    pushValueUserdata(L, type, UdKind::CppFunction,
                      [&](void* payload) { constructCopy(type, payload, slot); });
}

// Calls itself for nested arrays and tables. Item 0 of an array goes to Lua index 1, and a null
// item leaves a hole. The nested value ends on top, so its table is at -2, or at -3 with a key
// between them.
void pushAny(lua_State* L, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            lua_pushnil(L);
            break;
        case Value::Kind::Bool:
            lua_pushboolean(L, v.asBool());
            break;
        case Value::Kind::Integer:
            lua_pushinteger(L, v.asInteger());
            break;
        case Value::Kind::Number:
            lua_pushnumber(L, v.asNumber());
            break;
        case Value::Kind::Text:
            lua_pushlstring(L, v.asText().data(), v.asText().size());
            break;
        case Value::Kind::Array: {
            const auto& items = v.asArray();
            lua_createtable(L, static_cast<int>(items.size()), 0);
            for (std::size_t i = 0; i < items.size(); ++i) {
                pushAny(L, items[i]);
                lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
            }
            break;
        }
        case Value::Kind::Table: {
            const auto& entries = v.asTable();
            lua_createtable(L, 0, static_cast<int>(entries.size()));
            for (const auto& [key, item] : entries) {
                lua_pushlstring(L, key.data(), key.size());
                pushAny(L, item);
                lua_rawset(L, -3);
            }
            break;
        }
        case Value::Kind::Object:
            pushObject(L, v.asRef().getEvenIfDestroyed());
            break;
        case Value::Kind::Boxed:
            pushSlot(L, v.asBoxed().type, v.asBoxed().data.get());
            break;
    }
}

// Does not fail: a value with no counterpart here, such as a function or a container userdata,
// becomes a default Value.
Value toAny(lua_State* L, int index, int depth = 0) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return Value(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER:
            if (lua_isinteger(L, index)) return Value(static_cast<long long>(lua_tointeger(L, index)));
            return Value(lua_tonumber(L, index));
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return Value(std::string(s, n));
        }
        case LUA_TTABLE: {
            // Ends the recursion for a table that contains itself. The outermost table has depth
            // 0, so 33 levels are read and a table below them becomes a default Value.
            if (depth > 32) return Value();
            index = lua_absindex(L, index);
            // The raw length decides the shape: { 1, 2, x = 3 } has length 2 and becomes an array
            // of two items without x, while { x = 3 } has length 0 and becomes a table. An empty
            // Lua table also becomes a table.
            lua_Unsigned n = lua_rawlen(L, index);
            if (n > 0) {
                Value::Array items;
                for (lua_Unsigned i = 1; i <= n; ++i) {
                    lua_rawgeti(L, index, static_cast<lua_Integer>(i));
                    items.push_back(toAny(L, -1, depth + 1));
                    lua_pop(L, 1);
                }
                return Value(std::move(items));
            }
            Value::Table entries;
            lua_pushnil(L);
            while (lua_next(L, index)) {
                // The type is tested first because lua_tolstring would change a number key into a
                // string in place, which confuses lua_next. Entries with other keys are left out.
                if (lua_type(L, -2) == LUA_TSTRING) {
                    std::size_t len = 0;
                    const char* k = lua_tolstring(L, -2, &len);
                    entries.emplace_back(std::string(k, len), toAny(L, -1, depth + 1));
                }
                lua_pop(L, 1);
            }
            return Value(std::move(entries));
        }
        case LUA_TUSERDATA: {
            UdHeader* h = toUserdata(L, index);
            if (!h) return Value();
            if (h->kind == UdKind::Object) {
                Ref<Object> ref;
                ObjectLifeline* life = static_cast<ObjectUd*>(h)->lifeline.get();
                // If the object pointer is null, the Value holds an empty reference.
                if (life->object) ref = Ref<Object>(life->object);
                return Value(ref);
            }
            if (h->kind == UdKind::Value) {
                Value out;
                h->type->toValue(valuePayload(h), out);
                return out;
            }
            return Value();
        }
        default:
            return Value();
    }
}

// Lua index i + 1 fills element i. A resizable container takes the table's length, while a fixed
// one only needs room: with three elements, { 1, 2 } leaves the last as it was and a table of four
// is refused. If an element does not fit, the earlier ones have already been written.
bool readArrayFromTable(lua_State* L, int index, const TypeInfo* type, void* slot) {
    const ContainerOps& ops = *type->container;
    index = lua_absindex(L, index);
    lua_Unsigned n = lua_rawlen(L, index);
    if (ops.resizable) {
        ops.resize(slot, n);
    } else if (n > ops.size(slot)) {
        return false;
    }
    for (lua_Unsigned i = 0; i < n; ++i) {
        lua_rawgeti(L, index, static_cast<lua_Integer>(i + 1));
        bool ok = readSlot(L, -1, type->element, ops.at(slot, i));
        lua_pop(L, 1);
        if (!ok) return false;
    }
    return true;
}

// Clears the map first, so its old entries are gone even if a new one is refused. lua_next needs
// the key for its next step, so a good entry pops only the value, and leaving early pops both.
bool readMapFromTable(lua_State* L, int index, const TypeInfo* type, void* slot) {
    const ContainerOps& ops = *type->container;
    if (!ops.insert) return false;
    index = lua_absindex(L, index);
    ops.clear(slot);
    lua_pushnil(L);
    while (lua_next(L, index)) {
        Slot key(type->key);
        if (!readSlot(L, -2, type->key, key.get()) ||
            !readSlot(L, -1, type->element, ops.insert(slot, key.get()))) {
            lua_pop(L, 2);
            return false;
        }
        lua_pop(L, 1);
    }
    return true;
}

// Types are compared by address, so a container of another element type does not match, even if
// its elements could be converted.
bool sameReference(lua_State* L, int index, const TypeInfo* type, UdKind kind) {
    UdHeader* h = toUserdata(L, index);
    return h && h->kind == kind && h->type == type;
}

// Reading from a container whose owner has been destroyed raises an error, where a value of the
// wrong type would just be refused.
void* referenceTarget(lua_State* L, ReferenceUd* ud) {
    if (ud->lifeline && (ud->lifeline->destroyed || !ud->lifeline->object)) {
        luaL_error(L, "the object owning this %s has been destroyed", std::string(ud->type->name).c_str());
    }
    return ud->target;
}

}  // namespace

// Leaves one value on the stack for every kind, nil where there is nothing to show. The owner
// matters only to containers and events, which refer to the slot itself when it is given; the slot
// must then stay in place as long as the owner lives.
void pushSlot(lua_State* L, const TypeInfo* type, const void* slot, const Owner* owner) {
    switch (type->kind) {
        case TypeKind::Void:
            lua_pushnil(L);
            return;
        case TypeKind::Bool:
            lua_pushboolean(L, *static_cast<const bool*>(slot));
            return;
        case TypeKind::Int8:
            lua_pushinteger(L, *static_cast<const std::int8_t*>(slot));
            return;
        case TypeKind::UInt8:
            lua_pushinteger(L, *static_cast<const std::uint8_t*>(slot));
            return;
        case TypeKind::Int16:
            lua_pushinteger(L, *static_cast<const std::int16_t*>(slot));
            return;
        case TypeKind::UInt16:
            lua_pushinteger(L, *static_cast<const std::uint16_t*>(slot));
            return;
        case TypeKind::Int32:
            lua_pushinteger(L, *static_cast<const std::int32_t*>(slot));
            return;
        case TypeKind::UInt32:
            lua_pushinteger(L, *static_cast<const std::uint32_t*>(slot));
            return;
        case TypeKind::Int64:
            lua_pushinteger(L, *static_cast<const std::int64_t*>(slot));
            return;
        case TypeKind::UInt64:
            // Lua integers are signed, so values from 2^63 upward show as negative: 2^64 - 1 is
            // pushed as -1, which readSlot casts back to the same number.
            lua_pushinteger(L, static_cast<lua_Integer>(*static_cast<const std::uint64_t*>(slot)));
            return;
        case TypeKind::Float:
            lua_pushnumber(L, *static_cast<const float*>(slot));
            return;
        case TypeKind::Double:
            lua_pushnumber(L, *static_cast<const double*>(slot));
            return;
        case TypeKind::String: {
            const auto& s = *static_cast<const std::string*>(slot);
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        case TypeKind::StringView: {
            const auto& s = *static_cast<const std::string_view*>(slot);
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        case TypeKind::CString: {
            const char* s = *static_cast<const char* const*>(slot);
            if (s)
                lua_pushstring(L, s);
            else
                lua_pushnil(L);
            return;
        }
        case TypeKind::Enum:
            lua_pushinteger(L, loadEnum(type, slot));
            return;
        case TypeKind::Object:
            pushObject(L, type->object->load(slot), type->cls);
            return;
        case TypeKind::Shared: {
            std::shared_ptr<void> p = type->shared->load(slot);
            if (!p) {
                lua_pushnil(L);
                return;
            }
            // An engine object held by a shared pointer (an asset, a request) shows its own class,
            // as a weak object handle would; engine objects start with their Object base.
            const ClassInfo* cls = type->cls;
            if (cls->isObject()) cls = Registry::instance().classOf(*static_cast<Object*>(p.get()), cls);
            pushShared(L, std::move(p), cls);
            return;
        }
        case TypeKind::Struct:
            pushValue(L, type, slot);
            return;
        case TypeKind::Bytes: {
            const auto& b = *static_cast<const std::vector<std::uint8_t>*>(slot);
            pushBytes(L, b);
            return;
        }
        case TypeKind::Array:
        case TypeKind::Map:
            // With an owner the script works on the C++ container itself, without one on a copy
            // that its userdata owns.
            pushReference(L, UdKind::Container, type, slot, owner);
            return;
        case TypeKind::Function: {
            if (type->function->empty(slot)) {
                lua_pushnil(L);
                return;
            }
            const auto* target = dynamic_cast<const LuaCallTarget*>(type->function->targetOf(slot));
            // A script function that comes back from C++ is pushed as the same Lua function, but
            // only in its own environment. One from another environment is wrapped as a C++
            // function.
            if (target && target->function().env() == Binder::of(L).env().get()) {
                target->function().push(L);
            } else {
                pushCppFunction(L, type, slot);
            }
            return;
        }
        case TypeKind::Multicast:
            // An event is not copied here, so without an owner the script gets nil.
            if (owner)
                pushReference(L, UdKind::Multicast, type, slot, owner);
            else
                lua_pushnil(L);
            return;
        case TypeKind::Any:
            pushAny(L, *static_cast<const Value*>(slot));
            return;
        default:
            if (isMathKind(type->kind)) {
                pushValue(L, type, slot);
            } else {
                lua_pushnil(L);
            }
            return;
    }
}

// Returns false for a value that does not suit and leaves the wording of the error to the caller.
// The slot must already hold a constructed object, since text, bytes and containers are assigned
// to. Nil reads as false, empty text, no bytes or a null pointer, but numbers, enums and string
// views refuse it.
bool readSlot(lua_State* L, int index, const TypeInfo* type, void* slot) {
    int lt = lua_type(L, index);
    switch (type->kind) {
        case TypeKind::Bool:
            if (lt != LUA_TBOOLEAN && lt != LUA_TNIL) return false;
            *static_cast<bool*>(slot) = lua_toboolean(L, index) != 0;
            return true;
        case TypeKind::Int8:
        case TypeKind::UInt8:
        case TypeKind::Int16:
        case TypeKind::UInt16:
        case TypeKind::Int32:
        case TypeKind::UInt32:
        case TypeKind::Int64:
        case TypeKind::UInt64:
            // Text such as "5" is refused, although lua_tointeger would convert it.
            if (lt != LUA_TNUMBER) return false;
            switch (type->kind) {
                case TypeKind::Int8:
                    storeInteger<std::int8_t>(L, index, slot);
                    break;
                case TypeKind::UInt8:
                    storeInteger<std::uint8_t>(L, index, slot);
                    break;
                case TypeKind::Int16:
                    storeInteger<std::int16_t>(L, index, slot);
                    break;
                case TypeKind::UInt16:
                    storeInteger<std::uint16_t>(L, index, slot);
                    break;
                case TypeKind::Int32:
                    storeInteger<std::int32_t>(L, index, slot);
                    break;
                case TypeKind::UInt32:
                    storeInteger<std::uint32_t>(L, index, slot);
                    break;
                case TypeKind::Int64:
                    storeInteger<std::int64_t>(L, index, slot);
                    break;
                default:
                    storeInteger<std::uint64_t>(L, index, slot);
                    break;
            }
            return true;
        case TypeKind::Float:
            if (lt != LUA_TNUMBER) return false;
            *static_cast<float*>(slot) = static_cast<float>(lua_tonumber(L, index));
            return true;
        case TypeKind::Double:
            if (lt != LUA_TNUMBER) return false;
            *static_cast<double*>(slot) = lua_tonumber(L, index);
            return true;
        case TypeKind::String: {
            if (lt == LUA_TNIL) {
                static_cast<std::string*>(slot)->clear();
                return true;
            }
            if (lt != LUA_TSTRING && lt != LUA_TNUMBER) return false;
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            static_cast<std::string*>(slot)->assign(s, n);
            return true;
        }
        case TypeKind::StringView: {
            if (lt != LUA_TSTRING) return false;
            // The view points into the Lua string without copying it, so it holds only while Lua
            // keeps that string. The same goes for the pointer stored for CString.
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            *static_cast<std::string_view*>(slot) = std::string_view(s, n);
            return true;
        }
        case TypeKind::CString:
            if (lt == LUA_TNIL) {
                *static_cast<const char**>(slot) = nullptr;
                return true;
            }
            if (lt != LUA_TSTRING) return false;
            *static_cast<const char**>(slot) = lua_tostring(L, index);
            return true;
        case TypeKind::Enum:
            if (lt == LUA_TNUMBER) {
                // A number is stored without a look at the enum's entries; a name has to be one of
                // them.
                storeEnum(type, lua_tointeger(L, index), slot);
                return true;
            }
            if (lt == LUA_TSTRING && type->enumInfo) {
                const EnumInfo::Entry* e = type->enumInfo->find(std::string_view(lua_tostring(L, index)));
                if (!e) return false;
                storeEnum(type, e->value, slot);
                return true;
            }
            return false;
        case TypeKind::Object: {
            if (lt == LUA_TNIL) {
                type->object->store(slot, nullptr);
                return true;
            }
            UdHeader* h = toUserdata(L, index);
            if (!h || h->kind != UdKind::Object || !h->cls->derivesFrom(type->cls)) return false;
            type->object->store(slot, static_cast<ObjectUd*>(h)->lifeline->object);
            return true;
        }
        case TypeKind::Shared: {
            if (lt == LUA_TNIL) {
                type->shared->store(slot, nullptr);
                return true;
            }
            UdHeader* h = toUserdata(L, index);
            if (!h || h->kind != UdKind::Shared || !h->cls->derivesFrom(type->cls)) return false;
            const std::shared_ptr<void>& p = static_cast<SharedUd*>(h)->pointer;
            // Shares ownership with p but points to the base part, which may lie at another
            // address than the derived object.
            type->shared->store(slot, std::shared_ptr<void>(p, h->cls->toBase(p.get(), type->cls)));
            return true;
        }
        case TypeKind::Struct: {
            void* p = toValue(L, index, type);
            if (!p) return false;
            // The userdata's payload may be the very slot being written, and then there is nothing
            // to copy.
            if (p != slot) type->copy(slot, p);
            return true;
        }
        case TypeKind::Bytes: {
            // A byte array may be none, as a text may: nil reads as no bytes.
            if (lt == LUA_TNIL) {
                static_cast<std::vector<std::uint8_t>*>(slot)->clear();
                return true;
            }
            if (lt != LUA_TSTRING) return false;
            auto bytes = toBytes(L, index);
            static_cast<std::vector<std::uint8_t>*>(slot)->assign(bytes.begin(), bytes.end());
            return true;
        }
        case TypeKind::Array:
        case TypeKind::Map:
            // A container of exactly this type is copied as a whole; otherwise only a Lua table
            // will do, read element by element.
            if (sameReference(L, index, type, UdKind::Container)) {
                void* source = referenceTarget(L, static_cast<ReferenceUd*>(lua_touserdata(L, index)));
                if (source != slot) type->copy(slot, source);
                return true;
            }
            if (lt != LUA_TTABLE) return false;
            return type->kind == TypeKind::Array ? readArrayFromTable(L, index, type, slot)
                                                 : readMapFromTable(L, index, type, slot);
        case TypeKind::Function:
            if (lt == LUA_TNIL) return type->fromValue(Value(), slot);
            if (lt == LUA_TFUNCTION) {
                Binder& binder = Binder::of(L);
                auto target = std::make_shared<LuaCallTarget>(LuaRef::at(binder.env(), L, index),
                                                              type->function->signature);
                type->function->assign(slot, std::move(target));
                return true;
            }
            if (UdHeader* h = toUserdata(L, index); h && h->kind == UdKind::CppFunction && h->type == type) {
                type->copy(slot, valuePayload(h));
                return true;
            }
            return false;
        case TypeKind::Any:
            *static_cast<Value*>(slot) = toAny(L, index);
            return true;
        default:
            if (isMathKind(type->kind)) {
                void* p = toValue(L, index, type);
                if (!p) return false;
                if (p != slot) std::memcpy(slot, p, type->size);
                return true;
            }
            return false;
    }
}

// Rates a value so that overloads can be compared: 0 is no fit and 3 the closest. The integer 5
// scores 3 for Int32 and 2 for Double, which favours the integer parameter, while 5.5 scores 1 and
// 3, which favours the other. No slot is written.
int fitScore(lua_State* L, int index, const ParamInfo& param) {
    const TypeInfo* type = param.type;
    int lt = lua_type(L, index);
    switch (type->kind) {
        case TypeKind::Bool:
            return lt == LUA_TBOOLEAN ? 3 : lt == LUA_TNIL ? 1 : 0;
        case TypeKind::Int8:
        case TypeKind::UInt8:
        case TypeKind::Int16:
        case TypeKind::UInt16:
        case TypeKind::Int32:
        case TypeKind::UInt32:
        case TypeKind::Int64:
        case TypeKind::UInt64:
            if (lt != LUA_TNUMBER) return 0;
            return lua_isinteger(L, index) ? 3 : 1;
        case TypeKind::Float:
        case TypeKind::Double:
            if (lt != LUA_TNUMBER) return 0;
            return lua_isinteger(L, index) ? 2 : 3;
        case TypeKind::String:
        case TypeKind::CString:
            return lt == LUA_TSTRING ? 3 : (lt == LUA_TNIL || lt == LUA_TNUMBER) ? 1 : 0;
        case TypeKind::StringView:
            return lt == LUA_TSTRING ? 3 : lt == LUA_TNUMBER ? 1 : 0;
        case TypeKind::Enum:
            if (lt == LUA_TNUMBER) return 2;
            if (lt == LUA_TSTRING && type->enumInfo) {
                return type->enumInfo->find(std::string_view(lua_tostring(L, index))) ? 2 : 0;
            }
            return 0;
        case TypeKind::Object:
        case TypeKind::Shared: {
            // Nil fits only a nullable parameter, and with the lowest score, as it says nothing
            // about the class.
            if (lt == LUA_TNIL) return param.nullable ? 1 : 0;
            UdHeader* h = toUserdata(L, index);
            UdKind want = type->kind == TypeKind::Object ? UdKind::Object : UdKind::Shared;
            if (!h || h->kind != want || !h->cls->derivesFrom(type->cls)) return 0;
            // The exact class beats a base: a Derived object scores 3 for a Derived parameter and
            // 2 for a Base one.
            return h->cls == type->cls ? 3 : 2;
        }
        case TypeKind::Struct:
            return toValue(L, index, type) ? 3 : 0;
        case TypeKind::Bytes:
            return lt == LUA_TSTRING ? 3 : lt == LUA_TNIL ? 1 : 0;
        case TypeKind::Array:
        case TypeKind::Map:
            // A table gets just 1, because its elements are not looked at here and readSlot may
            // still refuse them.
            if (sameReference(L, index, type, UdKind::Container)) return 3;
            return lt == LUA_TTABLE ? 1 : 0;
        case TypeKind::Function:
            if (lt == LUA_TFUNCTION) return 3;
            if (lt == LUA_TNIL) return 1;
            return sameReference(L, index, type, UdKind::CppFunction) ? 3 : 0;
        case TypeKind::Any:
            // Everything fits, so the score is low and a closer type wins.
            return 1;
        default:
            if (isMathKind(type->kind)) return toValue(L, index, type) ? 3 : 0;
            return 0;
    }
}

// Names the value for error messages: by its C++ class if it has one, then by its reflected type,
// then by Lua's own type name.
std::string describeValue(lua_State* L, int index) {
    if (UdHeader* h = toUserdata(L, index)) {
        if (h->cls) return std::string(h->cls->name());
        if (h->type) return std::string(h->type->name);
    }
    return luaL_typename(L, index);
}

// ---- Errors from protected calls

namespace {

// Runs while the failed calls are still on the stack, which is the only time they can be traced.
// An error object that is no string is shown by its __tostring, or else by its type.
int tracebackHandler(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            message = lua_tostring(L, -1);
        } else {
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    }
    // Level 1 leaves this handler itself out of the trace.
    luaL_traceback(L, L, message, 1);
    return 1;
}

}  // namespace

// lua_pcall takes the handler by stack position, so it has to be pushed before the function and
// its arguments.
void pushTracebackHandler(lua_State* L) {
    lua_pushcfunction(L, tracebackHandler);
}

// Expects the error object of a failed protected call on top of the stack, and pops it before
// throwing.
void throwLuaError(lua_State* L, int status) {
    std::string text;
    if (const char* s = lua_tostring(L, -1)) {
        // Copied before the pop, after which Lua may free the string.
        text = s;
    } else if (status == LUA_ERRMEM) {
        text = "not enough memory";
    } else {
        text = "(error object is not a string)";
    }
    lua_pop(L, 1);
    std::string traceback;
    static constexpr std::string_view kMarker = "\nstack traceback:\n";
    // Splits at the heading that luaL_traceback adds. For "a.lua:3: boom" followed by a trace, pos
    // is 13: the text keeps those 13 characters, and the traceback starts at "stack traceback:",
    // as pos + 1 skips the line break. Without the heading the traceback stays empty.
    if (auto pos = text.find(kMarker); pos != std::string::npos) {
        traceback = text.substr(pos + 1);
        text.erase(pos);
    }
    throw LuaError(std::move(text), std::move(traceback));
}

}  // namespace qelt::lua
