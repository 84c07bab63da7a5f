/*
 * Lets C++ invoke a Lua function held by reference: arguments are pushed by signature type, run in
 * a protected call on the currently running thread, and the result is read back into the caller's
 * storage.
 */
#include "lua/LuaCallTarget.h"

#include <lua.h>

#include "lua/LuaError.h"
#include "lua/Stack.h"

namespace qelt::lua {

LuaCallTarget::LuaCallTarget(LuaRef function, Signature signature)
    : function_(std::move(function)), signature_(signature) {}

void LuaCallTarget::call(void* const* args, void* result) {
    EnvState* env = function_.env();
    if (!env || env->closed.load(std::memory_order_acquire)) {
        throw LuaError("the Lua environment of this callable has been disposed", {});
    }
    lua_State* L = env->callingThread();
    const int n = static_cast<int>(signature_.params.size());
    // Handler, function and arguments need n + 2 slots; two arguments reserve five.
    if (!lua_checkstack(L, n + 3)) throw LuaError("Lua stack overflow", {});
    // At the top level the handler pinned at slot 1 serves; nested, one is pushed for this call.
    int handler = 1;
    const bool nested = env->nested();
    if (nested) {
        pushTracebackHandler(L);
        // An absolute index stays valid while the function and arguments are pushed above it.
        handler = lua_gettop(L);
    }
    function_.push(L);
    for (int i = 0; i < n; ++i) pushSlot(L, signature_.params[i], args[i]);
    const bool wantsResult = result && signature_.result->kind != TypeKind::Void;
    int status = enterScript(env, L, n, wantsResult ? 1 : 0, handler);
    if (status != LUA_OK) {
        // The error value sits above the handler, so this leaves it on top.
        if (nested) lua_remove(L, handler);
        throwLuaError(L, status);
    }
    const int pop = (wantsResult ? 1 : 0) + (nested ? 1 : 0);
    if (wantsResult) {
        const TypeInfo* type = signature_.result;
        // Constructed before reading; a failed read destroys it again, so a throw leaves no live
        // result behind.
        if (type->construct) type->construct(result);
        if (!readSlot(L, -1, type, result)) {
            std::string got = describeValue(L, -1);
            if (type->destroy) type->destroy(result);
            lua_pop(L, pop);
            throw LuaError(
                "script callable returned " + got + " where " + std::string(type->name) + " was expected",
                {});
        }
    }
    if (pop) lua_pop(L, pop);
}

// Another kind of target compares unequal; signatures are not compared.
bool LuaCallTarget::sameTarget(const CallTarget& other) const {
    const auto* lua = dynamic_cast<const LuaCallTarget*>(&other);
    return lua && function_.sameValue(lua->function_);
}

}  // namespace qelt::lua
