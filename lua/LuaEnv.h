#pragma once

#include <lua.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lua/EnvState.h"
#include "lua/LuaError.h"
#include "lua/LuaFunction.h"
#include "lua/LuaRef.h"
#include "lua/Stack.h"

namespace qelt::lua {

class Binder;

// One Lua environment: a state with the standard libraries, every registered class reachable
// by name, custom module loaders, and references from C++ that are released by its tick.
// It belongs to the thread that created it (the main thread): run, call and tick from there only.
class LuaEnv {
public:
    // A custom loader: gets the module name exactly as `require` passed it (with its dots) and
    // returns the chunk's bytes, or nothing when it does not have the module.
    using Loader = std::function<std::optional<std::string>(const std::string& module)>;

    LuaEnv();
    // With a custom allocator (lua_Alloc), e.g. to count allocations.
    LuaEnv(lua_Alloc allocator, void* allocatorData);
    ~LuaEnv();
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    // The environment owning L, or nullptr.
    static LuaEnv* from(lua_State* L) noexcept;

    // Closes the state; every reference and hook taken from it becomes inert. Idempotent.
    void dispose();
    bool disposed() const noexcept { return state_->closed.load(std::memory_order_acquire); }
    lua_State* state() const noexcept { return L_; }
    const std::shared_ptr<EnvState>& shared() const noexcept { return state_; }

    // Consulted by `require` before the standard searchers, in the order added.
    void addLoader(Loader loader);
    // Leaves `require` only the preload table and the custom loaders: the standard file searchers
    // (package.path, package.cpath, the working directory) are removed, their paths emptied, and
    // native libraries cannot be loaded.
    void closeStandardSearchers();

    // Runs a text chunk under a chunk name; a syntax or run-time error becomes a LuaError.
    // Chunks and modules from loaders are loaded as text only (binary chunks are refused).
    void doString(std::string_view chunk, std::string_view chunkName = "chunk");
    // Runs a chunk and converts its first result.
    template <class R>
    R evaluate(std::string_view chunk, std::string_view chunkName = "chunk");

    // The function at a global name or dotted path ("VolumeLightMgr.OnWillRenderObject");
    // empty when the path does not lead to a function.
    LuaFunction function(std::string_view path) const;
    template <class Signature>
    Hook<Signature> hook(std::string_view path) const {
        return Hook<Signature>(function(path));
    }
    // Pushes the value at a global name or dotted path (nil when absent).
    void pushPath(std::string_view path) const;
    template <class T>
    std::optional<T> get(std::string_view path) const;
    template <class T>
    void set(std::string_view path, const T& value);
    void setNil(std::string_view path);

    // A raw Lua function (works on the stack) as a global or dotted path; C++ exceptions it
    // throws become Lua errors.
    void registerFunction(std::string_view path, lua_CFunction function);

    // Periodic housekeeping, on the owning thread: releases the references C++ dropped since the
    // last tick and runs a garbage-collection step. Called from another thread it does nothing.
    // Returns the number of references released.
    std::size_t tick();
    // References dropped by C++ and not yet released.
    std::size_t pendingReleases() const;

private:
    void open(lua_Alloc allocator, void* allocatorData);
    // The stack to work on: the main state's, or, while a script's call into C++ is running, the
    // stack of the thread (perhaps a coroutine) that made it.
    lua_State* thread() const noexcept { return state_->callingThread(); }
    void storeAtTop(std::string_view path);

    std::shared_ptr<EnvState> state_;
    lua_State* L_ = nullptr;
    std::unique_ptr<Binder> binder_;
    std::deque<Loader> loaders_;
    std::deque<lua_CFunction> functions_;
};

template <class R>
R LuaEnv::evaluate(std::string_view chunk, std::string_view chunkName) {
    lua_State* L = thread();
    const int base = lua_gettop(L);
    pushTracebackHandler(L);
    int status = luaL_loadbufferx(L, chunk.data(), chunk.size(), std::string(chunkName).c_str(), "t");
    if (status == LUA_OK) status = enterScript(state_.get(), L, 0, 1, base + 1);
    if (status != LUA_OK) {
        lua_remove(L, base + 1);
        throwLuaError(L, status);
    }
    return detail::takeResult<R>(detail::CallFrame{L, lua_gettop(L) - base});
}

template <class T>
std::optional<T> LuaEnv::get(std::string_view path) const {
    lua_State* L = thread();
    const int base = lua_gettop(L);
    pushPath(path);
    std::optional<T> out;
    if (!lua_isnil(L, -1)) {
        T value{};
        if (read(L, -1, value)) out = std::move(value);
    }
    lua_settop(L, base);
    return out;
}

template <class T>
void LuaEnv::set(std::string_view path, const T& value) {
    push(thread(), value);
    storeAtTop(path);
}

}  // namespace qelt::lua
