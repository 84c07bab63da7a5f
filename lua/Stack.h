#pragma once

#include <lauxlib.h>
#include <lua.h>

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/reflect/Registry.h"
#include "lua/LuaRef.h"

namespace qelt::lua {

// Every userdata the binding creates starts with this header, so a C function can tell its own
// userdata (and what they hold) from anything else in a single check.
inline constexpr std::uint32_t kUserdataMagic = 0x51454c54u;

enum class UdKind : std::uint8_t {
    Object,       // engine object: weak handle (lifeline)
    Shared,       // shared record: std::shared_ptr
    Value,        // value type or struct with inline storage right after the header
    Container,    // array or map: a reference to C++ storage, or an owned copy
    Multicast,    // an event: a reference to C++ storage
    CppFunction,  // a std::function held by Lua, owned copy
};

struct UdHeader {
    std::uint32_t magic = kUserdataMagic;
    UdKind kind = UdKind::Value;
    const TypeInfo* type = nullptr;  // payload type (Value, Container, Multicast, CppFunction)
    const ClassInfo* cls = nullptr;  // class (Object, Shared, Value)
};
static_assert(sizeof(UdHeader) % 8 == 0);

struct ObjectUd : UdHeader {
    std::shared_ptr<ObjectLifeline> lifeline;
};

struct SharedUd : UdHeader {
    std::shared_ptr<void> pointer;  // points at an instance of `cls`
};

struct ReferenceUd : UdHeader {
    void* target = nullptr;
    // Set when the storage belongs to an engine object: every use checks the object is alive.
    std::shared_ptr<ObjectLifeline> lifeline;
    bool owned = false;  // the storage is the payload right after this struct
};
static_assert(sizeof(ReferenceUd) % 8 == 0);

inline void* valuePayload(UdHeader* header) noexcept {
    return reinterpret_cast<char*>(header) + sizeof(UdHeader);
}
inline void* referencePayload(ReferenceUd* ud) noexcept {
    return reinterpret_cast<char*>(ud) + sizeof(ReferenceUd);
}

// One of the binding's userdata at `index`, or nullptr.
inline UdHeader* toUserdata(lua_State* L, int index) noexcept {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    if (lua_rawlen(L, index) < sizeof(UdHeader)) return nullptr;
    auto* header = static_cast<UdHeader*>(lua_touserdata(L, index));
    return header->magic == kUserdataMagic ? header : nullptr;
}

// Who keeps referenced C++ storage alive: an engine object (checked on every use) and/or a
// userdata on the stack (kept alive by the new reference).
struct Owner {
    std::shared_ptr<ObjectLifeline> lifeline;
    int parentIndex = 0;
};

// ---- Engine objects

// Pushes the object's userdata (the same userdata for the same object while it lives in Lua);
// nil for null. `staticClass` is used when the object's own class is not registered.
void pushObject(lua_State* L, Object* object, const ClassInfo* staticClass = nullptr);
// The live object at `index`, or nullptr (not an object, destroyed, or freed).
Object* toObject(lua_State* L, int index) noexcept;
// True for nil, and for an engine object that has been destroyed.
bool isNull(lua_State* L, int index) noexcept;
// The object at `index` as a T; raises a Lua error when it is something else or destroyed.
Object* checkObject(lua_State* L, int index, const ClassInfo* cls);
template <class T>
T* checkObject(lua_State* L, int index) {
    return static_cast<T*>(checkObject(L, index, &classInfo<T>()));
}
// Raises the error for a destroyed object of class `cls`.
[[noreturn]] void raiseDestroyed(lua_State* L, const ClassInfo* cls);

// The finalizer of every userdata the binding creates: destroys what the header says it holds,
// once (the tag is cleared), whatever a script passes it.
int finalizeUserdata(lua_State* L);

// ---- Building value userdata (value types, structs and C++ functions held by Lua)

// A userdata of `kind` (Value or CppFunction) with room for a `type` payload that is not yet
// constructed: it carries no tag and no metatable, so a failure while constructing the payload
// leaves nothing for the finalizer to destroy.
inline UdHeader* newValueUserdata(lua_State* L, const TypeInfo* type, UdKind kind) {
    auto* h = static_cast<UdHeader*>(lua_newuserdatauv(L, sizeof(UdHeader) + type->size, 0));
    new (h) UdHeader();
    h->magic = 0;
    h->kind = kind;
    h->type = type;
    if (kind == UdKind::Value) h->cls = type->cls;
    return h;
}
// Tags the userdata at the top of the stack, built by newValueUserdata with its payload now
// constructed, and gives it its metatable (and with it the finalizer).
void sealValueUserdata(lua_State* L, UdHeader* header);
// Pushes a value userdata of `type` whose payload `construct(payload)` constructs in place.
template <class Construct>
void* pushValueUserdata(lua_State* L, const TypeInfo* type, UdKind kind, Construct&& construct) {
    UdHeader* h = newValueUserdata(L, type, kind);
    void* payload = valuePayload(h);
    construct(payload);
    sealValueUserdata(L, h);
    return payload;
}

// ---- Value types (vectors, colour, quaternion, matrix, rect, bounds, plane, ray, structs)

// Creates a value userdata of `type` with its metatable; the payload is constructed from `source`
// (copied) or default-constructed when null. Returns the payload.
void* pushValue(lua_State* L, const TypeInfo* type, const void* source);
template <class T>
T* pushValue(lua_State* L, const T& value) {
    return static_cast<T*>(pushValue(L, typeOf<T>(), &value));
}
// The payload when the value at `index` is a value userdata of exactly `type`, else nullptr.
inline void* toValue(lua_State* L, int index, const TypeInfo* type) noexcept {
    UdHeader* h = toUserdata(L, index);
    return h && h->kind == UdKind::Value && h->type == type ? valuePayload(h) : nullptr;
}
template <class T>
T* toValue(lua_State* L, int index) noexcept {
    return static_cast<T*>(toValue(L, index, typeOf<T>()));
}
// Like toValue, raising a Lua error naming the expected type when it is not one.
void* checkValue(lua_State* L, int index, const TypeInfo* type);
template <class T>
T* checkValue(lua_State* L, int index) {
    return static_cast<T*>(checkValue(L, index, typeOf<T>()));
}

// ---- Generic marshalling through the registry's type descriptions

// Pushes the value in `slot`. Containers and events that live in C++ storage are pushed as
// references kept alive by `owner`; with no owner they are pushed as owned copies.
void pushSlot(lua_State* L, const TypeInfo* type, const void* slot, const Owner* owner = nullptr);
// Reads the Lua value at `index` into a constructed slot; false when it does not fit.
bool readSlot(lua_State* L, int index, const TypeInfo* type, void* slot);
// How well the Lua value fits a parameter: 0 not at all, higher is better.
int fitScore(lua_State* L, int index, const ParamInfo& param);
// A short name of the Lua value's kind for messages ("number", "Vector3", "Lamp").
std::string describeValue(lua_State* L, int index);

// Sets table[name] = f for the table at the absolute index `table`.
inline void setFunction(lua_State* L, int table, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, table, name);
}

// ---- Byte arrays cross as Lua strings

inline void pushBytes(lua_State* L, std::span<const std::uint8_t> bytes) {
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
inline std::span<const std::uint8_t> toBytes(lua_State* L, int index) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return {reinterpret_cast<const std::uint8_t*>(s), s ? n : 0};
}

// ---- Typed push and read (compile-time dispatch for the common kinds, the registry otherwise)

namespace detail {
template <class T>
struct IsSpanOfBytes : std::false_type {};
template <std::size_t N>
struct IsSpanOfBytes<std::span<const std::uint8_t, N>> : std::true_type {};
template <std::size_t N>
struct IsSpanOfBytes<std::span<std::uint8_t, N>> : std::true_type {};
}  // namespace detail

template <class T>
void push(lua_State* L, const T& value) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        lua_pushboolean(L, value);
    } else if constexpr (std::is_integral_v<D>) {
        lua_pushinteger(L, static_cast<lua_Integer>(value));
    } else if constexpr (std::is_floating_point_v<D>) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
    } else if constexpr (std::is_enum_v<D>) {
        lua_pushinteger(L, static_cast<lua_Integer>(value));
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        lua_pushlstring(L, value.data(), value.size());
    } else if constexpr (std::is_array_v<D> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>) {
        lua_pushstring(L, value);
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        if (value)
            lua_pushstring(L, value);
        else
            lua_pushnil(L);
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        lua_pushnil(L);
    } else if constexpr (std::is_same_v<D, std::vector<std::uint8_t>> || detail::IsSpanOfBytes<D>::value) {
        pushBytes(L, std::span<const std::uint8_t>(value.data(), value.size()));
    } else if constexpr (std::is_same_v<D, LuaRef>) {
        value.push(L);
    } else if constexpr (std::is_pointer_v<D> &&
                         std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        pushObject(L, const_cast<Object*>(static_cast<const Object*>(value)),
                   &classInfo<std::remove_cv_t<std::remove_pointer_t<D>>>());
    } else if constexpr (std::is_base_of_v<Object, D>) {
        pushObject(L, const_cast<Object*>(static_cast<const Object*>(&value)), &classInfo<D>());
    } else if constexpr (reflect_detail::isMathKindType<D>) {
        pushValue(L, value);
    } else {
        pushSlot(L, typeOf<D>(), &value);
    }
}

// Reads the value at `index` as a T; false when it does not fit.
template <class T>
bool read(lua_State* L, int index, T& out) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        out = lua_toboolean(L, index) != 0;
        return true;
    } else if constexpr (std::is_arithmetic_v<D>) {
        int isNumber = 0;
        if constexpr (std::is_integral_v<D>) {
            lua_Integer i = lua_tointegerx(L, index, &isNumber);
            if (isNumber) {
                out = static_cast<D>(i);
                return true;
            }
        }
        lua_Number n = lua_tonumberx(L, index, &isNumber);
        if (!isNumber) return false;
        out = static_cast<D>(n);
        return true;
    } else if constexpr (std::is_same_v<D, std::string>) {
        if (lua_isnil(L, index)) {
            out.clear();
            return true;
        }
        std::size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        if (!s) return false;
        out.assign(s, n);
        return true;
    } else {
        return readSlot(L, index, typeOf<D>(), &out);
    }
}

// Pushes the function that builds "message\nstack traceback:..." (the message handler of every
// protected call from C++).
void pushTracebackHandler(lua_State* L);
// Turns the handler's result at the top of the stack into a LuaError (and pops it).
[[noreturn]] void throwLuaError(lua_State* L, int status);

}  // namespace qelt::lua
