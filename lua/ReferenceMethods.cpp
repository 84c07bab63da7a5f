/*
 * Lets scripts index, change, iterate and call C++ containers, events and functions.
 * fillReferenceMetatable installs the Lua functions for a type's kind, and Lua then calls them
 * with the userdata at position 1. Container and event functions check the userdata's kind and
 * reach the C++ storage through liveTarget, so that a destroyed owner becomes a script error. The
 * work itself is done by the type's operation tables, with readSlot and pushSlot converting the
 * values.
 */
#include "lua/ReferenceMethods.h"

#include <lauxlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "lua/ArgFrame.h"
#include "lua/Binder.h"
#include "lua/Guard.h"
#include "lua/LuaCallTarget.h"
#include "lua/ResultSlot.h"
#include "lua/Stack.h"
#include "lua/StackBalance.h"

namespace qelt::lua {

namespace {

// The kind must match before the cast. Arrays and maps share one kind, so functions that differ
// for them still have to look at isMap.
ReferenceUd* checkReference(lua_State* L, int index, UdKind kind) {
    UdHeader* h = toUserdata(L, index);
    if (!h || h->kind != kind) luaL_error(L, "bad self (%s)", describeValue(L, index).c_str());
    return static_cast<ReferenceUd*>(h);
}

// A reference without a lifeline, such as an owned copy, passes; otherwise the owner must still
// exist before the target is used.
void* liveTarget(lua_State* L, ReferenceUd* ud) {
    if (ud->lifeline && (ud->lifeline->destroyed || !ud->lifeline->object)) {
        luaL_error(L, "the object owning this %s has been destroyed", std::string(ud->type->name).c_str());
    }
    return ud->target;
}

[[noreturn]] void elementError(lua_State* L, const TypeInfo* type, int index) {
    luaL_error(L, "%s expected, got %s", std::string(type->name).c_str(), describeValue(L, index).c_str());
    std::abort();
}

bool readKey(lua_State* L, int index, const TypeInfo* container, Slot& key) {
    return readSlot(L, index, container->key, key.get());
}

// A list counts from 0, and a position where at gives null reads as nil. A map tries the key
// first, so an entry with the key "Count" or "Add" hides the member of that name; what is left
// goes to the method table in upvalue 1.
int containerIndex(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    const ContainerOps& ops = *t->container;
    if (!ops.isMap) {
        if (lua_type(L, 2) == LUA_TNUMBER) {
            lua_Integer i = lua_tointeger(L, 2);
            // The sign is tested before the cast, as -1 would become a huge unsigned position.
            void* e = i >= 0 ? ops.at(c, static_cast<std::size_t>(i)) : nullptr;
            if (e)
                pushSlot(L, t->element, e, nullptr);
            else
                lua_pushnil(L);
            return 1;
        }
    } else {
        Slot key(t->key);
        if (readKey(L, 2, t, key)) {
            if (void* v = ops.find(c, key.get())) {
                // With no owner, a nested container is pushed as a copy, so a script's change to
                // it does not reach this one until it is assigned back.
                pushSlot(L, t->element, v, nullptr);
                return 1;
            }
        }
    }
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 2);
        if (std::strcmp(name, "Count") == 0 || std::strcmp(name, "Length") == 0) {
            lua_pushinteger(L, static_cast<lua_Integer>(ops.size(c)));
            return 1;
        }
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// Grows the list first and reads the value straight into the new last element. A value that does
// not fit shrinks it again before the error: 3 elements, 4, then 3.
void appendElement(lua_State* L, const TypeInfo* t, void* c, int valueIndex) {
    const ContainerOps& ops = *t->container;
    if (!ops.resizable) luaL_error(L, "%s has a fixed size", std::string(t->name).c_str());
    std::size_t n = ops.size(c);
    ops.resize(c, n + 1);
    if (!readSlot(L, valueIndex, t->element, ops.at(c, n))) {
        ops.resize(c, n);
        elementError(L, t->element, valueIndex);
    }
}

// Serves both map[k] = v and Add(k, v). A nil value erases the key, as in a Lua table.
void putEntry(lua_State* L, const TypeInfo* t, void* c, int keyIndex, int valueIndex) {
    const ContainerOps& ops = *t->container;
    Slot key(t->key);
    if (!readKey(L, keyIndex, t, key)) elementError(L, t->key, keyIndex);
    if (lua_isnil(L, valueIndex)) {
        ops.erase(c, key.get());
        return;
    }
    // Has to be asked before insert, after which the key is there either way. A value that does
    // not fit removes only an entry created here.
    bool existed = ops.find(c, key.get()) != nullptr;
    if (!ops.insert) luaL_error(L, "%s cannot insert", std::string(t->name).c_str());
    if (!readSlot(L, valueIndex, t->element, ops.insert(c, key.get()))) {
        if (!existed) ops.erase(c, key.get());
        elementError(L, t->element, valueIndex);
    }
}

// With 3 elements in a resizable list, positions 0 to 2 overwrite, 3 appends, and 4 or -1 is an
// error, so a script can fill an empty list from 0 upward.
int containerNewIndex(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    const ContainerOps& ops = *t->container;
    if (ops.isMap) {
        putEntry(L, t, c, 2, 3);
        return 0;
    }
    // lua_isinteger looks at the number's representation, so the float 1.0 is refused too.
    if (!lua_isinteger(L, 2)) luaL_error(L, "%s index must be an integer", std::string(t->name).c_str());
    lua_Integer i = lua_tointeger(L, 2);
    std::size_t n = ops.size(c);
    if (i >= 0 && static_cast<std::size_t>(i) < n) {
        if (!readSlot(L, 3, t->element, ops.at(c, static_cast<std::size_t>(i))))
            elementError(L, t->element, 3);
    } else if (i >= 0 && static_cast<std::size_t>(i) == n) {
        appendElement(L, t, c, 3);
    } else {
        luaL_error(L, "index %d out of range for %s of %d", static_cast<int>(i), std::string(t->name).c_str(),
                   static_cast<int>(n));
    }
    return 0;
}

int containerLength(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    lua_pushinteger(L, static_cast<lua_Integer>(ud->type->container->size(liveTarget(L, ud))));
    return 1;
}

// One step of pairs, with the previous key as its only state. In a list of two, nil leads to 0, 0
// to 1, and 1 to no result, which ends the loop. A map asks next for the entry after the key, a
// null key meaning the first.
int containerNext(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    const ContainerOps& ops = *t->container;
    if (!ops.isMap) {
        lua_Integer i = lua_isnil(L, 2) ? 0 : lua_tointeger(L, 2) + 1;
        void* e = i >= 0 ? ops.at(c, static_cast<std::size_t>(i)) : nullptr;
        if (!e) return 0;
        lua_pushinteger(L, i);
        pushSlot(L, t->element, e, nullptr);
        return 2;
    }
    const void* nextKey = nullptr;
    void* nextValue = nullptr;
    bool more;
    if (lua_isnil(L, 2)) {
        more = ops.next(c, nullptr, &nextKey, &nextValue);
    } else {
        Slot key(t->key);
        if (!readKey(L, 2, t, key)) return 0;
        more = ops.next(c, key.get(), &nextKey, &nextValue);
    }
    if (!more) return 0;
    pushSlot(L, t->key, nextKey, nullptr);
    pushSlot(L, t->element, nextValue, nullptr);
    return 2;
}

// Returns the three values a generic for expects: iterator, container and first key. The iterator
// needs its own guard, as Lua calls it after this function has returned.
int containerPairs(lua_State* L) {
    checkReference(L, 1, UdKind::Container);
    lua_pushcfunction(L, guarded<containerNext>);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

int containerAdd(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    if (ud->type->container->isMap)
        putEntry(L, ud->type, c, 2, 3);
    else
        appendElement(L, ud->type, c, 2);
    return 0;
}

int containerClear(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    const ContainerOps& ops = *ud->type->container;
    if (!ops.clear) luaL_error(L, "%s has a fixed size", std::string(ud->type->name).c_str());
    ops.clear(liveTarget(L, ud));
    return 0;
}

int containerRemoveAt(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    const ContainerOps& ops = *t->container;
    if (ops.isMap || !ops.resizable) luaL_error(L, "RemoveAt needs a list");
    lua_Integer i = luaL_checkinteger(L, 2);
    std::size_t n = ops.size(c);
    if (i < 0 || static_cast<std::size_t>(i) >= n)
        luaL_error(L, "index %d out of range", static_cast<int>(i));
    // With 4 elements and i = 1, element 2 is copied to 1 and 3 to 2, then the last is cut off.
    // For the last position the loop does not run.
    for (std::size_t k = static_cast<std::size_t>(i); k + 1 < n; ++k)
        t->element->copy(ops.at(c, k), ops.at(c, k + 1));
    ops.resize(c, n - 1);
    return 0;
}

int containerContainsKey(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    if (!t->container->isMap) luaL_error(L, "ContainsKey needs a map");
    Slot key(t->key);
    // A key of the wrong type gives false, not an error, and find is not called with it.
    lua_pushboolean(L, readKey(L, 2, t, key) && t->container->find(c, key.get()) != nullptr);
    return 1;
}

int containerRemove(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Container);
    void* c = liveTarget(L, ud);
    const TypeInfo* t = ud->type;
    if (!t->container->isMap) luaL_error(L, "Remove needs a map (use RemoveAt for lists)");
    Slot key(t->key);
    lua_pushboolean(L, readKey(L, 2, t, key) && t->container->erase(c, key.get()));
    return 1;
}

int referenceToString(lua_State* L) {
    UdHeader* h = toUserdata(L, 1);
    lua_pushfstring(L, "%s: %p", h ? std::string(h->type->name).c_str() : "?", lua_touserdata(L, 1));
    return 1;
}

std::shared_ptr<LuaCallTarget> scriptHandler(lua_State* L, int index, const Signature& signature) {
    luaL_checktype(L, index, LUA_TFUNCTION);
    return std::make_shared<LuaCallTarget>(LuaRef::at(Binder::of(L).env(), L, index), signature);
}

// Serves both event:Add(f) and event + f. Cutting the stack back to the event makes it the result,
// so calls can be chained.
int multicastAdd(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Multicast);
    void* target = liveTarget(L, ud);
    ud->type->multicast->add(target, scriptHandler(L, 2, ud->type->multicast->signature));
    lua_settop(L, 1);
    return 1;
}

int multicastRemove(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Multicast);
    void* target = liveTarget(L, ud);
    // remove takes a call target, not a Lua function, so the function is wrapped again just for
    // the search.
    auto probe = scriptHandler(L, 2, ud->type->multicast->signature);
    ud->type->multicast->remove(target, *probe);
    lua_settop(L, 1);
    return 1;
}

// Only Count needs the live event; for a method name the owner is checked when the method runs.
int multicastIndex(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Multicast);
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "Count") == 0) {
        lua_pushinteger(L, static_cast<lua_Integer>(ud->type->multicast->count(liveTarget(L, ud))));
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

// Reads a signature's arguments from the stack into a frame.
void readSignatureArgs(lua_State* L, const Signature& signature, int first, ArgFrame& frame,
                       const char* what) {
    const int n = static_cast<int>(signature.params.size());
    if (n > ArgFrame::kMax) luaL_error(L, "%s has too many parameters", what);
    for (int i = 0; i < n; ++i) {
        const TypeInfo* t = signature.params[i];
        void* slot = frame.slot(i, t);
        // A missing argument has the Lua type none, not nil, so a bool or string that would take
        // nil refuses it.
        if (!readSlot(L, first + i, t, slot)) {
            luaL_error(L, "bad argument #%d to %s (%s expected, got %s)", i + 1, what,
                       std::string(t->name).c_str(), describeValue(L, first + i).c_str());
        }
        frame.args[i] = slot;
    }
    frame.args[n] = nullptr;
}

// The event is at position 1 in both event:Invoke(...) and event(...), so the arguments start at
// 2.
int multicastInvoke(lua_State* L) {
    ReferenceUd* ud = checkReference(L, 1, UdKind::Multicast);
    void* target = liveTarget(L, ud);
    ArgFrame frame;
    readSignatureArgs(L, ud->type->multicast->signature, 2, frame, "event");
    ud->type->multicast->invoke(target, frame.args);
    return 0;
}

int cppFunctionCall(lua_State* L) {
    UdHeader* h = toUserdata(L, 1);
    if (!h || h->kind != UdKind::CppFunction) luaL_error(L, "bad function object");
    const FunctionOps& ops = *h->type->function;
    ArgFrame frame;
    readSignatureArgs(L, ops.signature, 2, frame, "function");
    const TypeInfo* rt = ops.signature.result;
    if (rt->kind == TypeKind::Void) {
        ops.invoke(valuePayload(h), frame.args, nullptr);
        return 0;
    }
    ResultSlot result(rt);
    ops.invoke(valuePayload(h), frame.args, result.get());
    // Set only after invoke has returned: if it throws, the slot holds no result to destroy.
    result.setLive();
    pushSlot(L, rt, result.get(), nullptr);
    return 1;
}

}  // namespace

// mt must be an absolute index, because the method table is pushed before mt is used. For
// containers and events that table is upvalue 1 of __index, which keeps it alive after the pop at
// the end.
void fillReferenceMetatable(lua_State* L, const TypeInfo* type, int mt) {
    StackBalance balance(L, 0, "a reference metatable");
    lua_newtable(L);
    const int methods = lua_gettop(L);
    if (type->kind == TypeKind::Array || type->kind == TypeKind::Map) {
        setFunction(L, methods, "Add", guarded<containerAdd>);
        setFunction(L, methods, "Clear", guarded<containerClear>);
        setFunction(L, methods, "RemoveAt", guarded<containerRemoveAt>);
        setFunction(L, methods, "ContainsKey", guarded<containerContainsKey>);
        setFunction(L, methods, "Remove", guarded<containerRemove>);
        lua_pushvalue(L, methods);
        lua_pushcclosure(L, guarded<containerIndex>, 1);
        lua_setfield(L, mt, "__index");
        setFunction(L, mt, "__newindex", guarded<containerNewIndex>);
        setFunction(L, mt, "__len", guarded<containerLength>);
        setFunction(L, mt, "__pairs", guarded<containerPairs>);
    } else if (type->kind == TypeKind::Multicast) {
        setFunction(L, methods, "Add", guarded<multicastAdd>);
        setFunction(L, methods, "Remove", guarded<multicastRemove>);
        setFunction(L, methods, "Invoke", guarded<multicastInvoke>);
        lua_pushvalue(L, methods);
        lua_pushcclosure(L, guarded<multicastIndex>, 1);
        lua_setfield(L, mt, "__index");
        setFunction(L, mt, "__add", guarded<multicastAdd>);
        setFunction(L, mt, "__sub", guarded<multicastRemove>);
        setFunction(L, mt, "__call", guarded<multicastInvoke>);
    } else {
        setFunction(L, mt, "__call", guarded<cppFunctionCall>);
    }
    lua_pushlstring(L, type->name.data(), type->name.size());
    lua_setfield(L, mt, "__name");
    setFunction(L, mt, "__tostring", guarded<referenceToString>);
    setFunction(L, mt, "__gc", finalizeUserdata);
    lua_pop(L, 1);
}

}  // namespace qelt::lua
