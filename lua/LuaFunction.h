#pragma once

#include <lua.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua/LuaError.h"
#include "lua/LuaRef.h"
#include "lua/Stack.h"

namespace qelt::lua {

namespace detail {

// After a protected call: the state and how many slots to pop once the result has been read.
struct CallFrame {
    lua_State* L;
    int pop;
};

// Calls the function with the arguments in a protected call. At the top level the handler
// pinned at slot 1 builds the traceback; nested inside a C function of the binding, the call runs
// on that function's thread (a coroutine, perhaps) with a handler pushed below the function.
template <class... A>
CallFrame protectedCall(const LuaRef& function, int results, const A&... args) {
    EnvState* env = function.env();
    if (!env || env->closed.load(std::memory_order_acquire)) {
        throw LuaError("the Lua environment of this function has been disposed", {});
    }
    lua_State* L = env->callingThread();
    constexpr int n = static_cast<int>(sizeof...(A));
    if (!env->nested() && n < LUA_MINSTACK - 4) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function.ref());
        (push(L, args), ...);
        const int status = enterScript(env, L, n, results, 1);
        if (status != LUA_OK) throwLuaError(L, status);
        return {L, results};
    }
    if (!lua_checkstack(L, n + 3)) throw LuaError("Lua stack overflow", {});
    pushTracebackHandler(L);
    const int handler = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, function.ref());
    (push(L, args), ...);
    const int status = enterScript(env, L, n, results, handler);
    if (status != LUA_OK) {
        lua_remove(L, handler);
        throwLuaError(L, status);
    }
    return {L, results + 1};
}

template <class R>
R takeResult(CallFrame frame) {
    if constexpr (std::is_void_v<R>) {
        if (frame.pop) lua_pop(frame.L, frame.pop);
    } else {
        std::remove_cvref_t<R> value{};
        const bool ok = read(frame.L, -1, value);
        if (!ok) {
            std::string got = describeValue(frame.L, -1);
            lua_pop(frame.L, frame.pop);
            throw LuaError("script function returned " + got + " where " + std::string(typeOf<R>()->name) +
                               " was expected",
                           {});
        }
        lua_pop(frame.L, frame.pop);
        return value;
    }
}

// How a hook takes an argument of type T.
template <class T>
using HookArg = std::conditional_t<std::is_scalar_v<std::remove_cvref_t<T>>, std::remove_cvref_t<T>,
                                   const std::remove_cvref_t<T>&>;

}  // namespace detail

// A script function held by C++ (untyped: arguments and result given at each call).
// Calls are protected: an error in the script becomes a LuaError. Main thread only.
class LuaFunction {
public:
    LuaFunction() = default;
    explicit LuaFunction(LuaRef ref) : ref_(std::move(ref)) {}

    bool empty() const noexcept { return ref_.empty(); }
    explicit operator bool() const noexcept { return !empty(); }
    void reset() noexcept { ref_.reset(); }
    const LuaRef& ref() const noexcept { return ref_; }

    template <class R = void, class... A>
    R call(const A&... args) const {
        return detail::takeResult<R>(detail::protectedCall(ref_, std::is_void_v<R> ? 0 : 1, args...));
    }

private:
    LuaRef ref_;
};

// A typed hook: a script function fetched once and called as R(A...). An empty hook means the
// script does not handle the event (calling it does nothing and yields R{}).
template <class Signature>
class Hook;

template <class R, class... A>
class Hook<R(A...)> {
public:
    Hook() = default;
    explicit Hook(LuaRef ref) : ref_(std::move(ref)), env_(ref_.env()), index_(ref_.ref()) {}
    explicit Hook(const LuaFunction& f) : Hook(f.ref()) {}

    bool empty() const noexcept { return ref_.empty(); }
    explicit operator bool() const noexcept { return !empty(); }
    void reset() noexcept {
        ref_.reset();
        env_ = nullptr;
    }
    const LuaRef& ref() const noexcept { return ref_; }

    // Numbers, flags and pointers come by value, so that the caller's registers reach the pushes
    // without a trip through memory.
    R operator()(detail::HookArg<A>... args) const {
        constexpr int n = static_cast<int>(sizeof...(A));
        constexpr int results = std::is_void_v<R> ? 0 : 1;
        EnvState* env = env_;
        // The per-frame path: the function by its registry slot, the arguments, one protected
        // call with the pinned handler, nothing else. One look at the count tells both that the
        // environment is open and that no script code runs (see EnvState::ClosedMark).
        if (n < LUA_MINSTACK - 4 && env && env->entered == 0) [[likely]] {
            lua_State* L = env->L;
            lua_rawgeti(L, LUA_REGISTRYINDEX, index_);
            (push(L, args), ...);
            const int status = enterScriptFromTop(env, L, n, results, 1);
            if (status != LUA_OK) throwLuaError(L, status);
            return detail::takeResult<R>(detail::CallFrame{L, results});
        }
        return callOtherwise(args...);
    }

private:
    // An empty hook, a closed environment, a nested call or a long argument list; kept out of line
    // so that the per-frame path needs no argument in memory.
    [[gnu::noinline]] R callOtherwise(detail::HookArg<A>... args) const {
        if (!env_) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return detail::takeResult<R>(detail::protectedCall(ref_, std::is_void_v<R> ? 0 : 1, args...));
    }

    LuaRef ref_;
    EnvState* env_ = nullptr;  // kept alive by ref_
    int index_ = -1;
};

}  // namespace qelt::lua
