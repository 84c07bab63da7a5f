#pragma once

#include <lua.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace qelt::lua {

// Checks, in builds with assertions (Debug, sanitizers), that a builder of the binding leaves the
// Lua stack `pushed` slots higher than it found it; in release builds it compiles to nothing. A
// builder left by an error is not checked: Lua's unwinding restores the stack itself.
class StackBalance {
public:
#ifndef NDEBUG
    StackBalance(lua_State* L, int pushed, const char* where) noexcept
        : L_(L), expected_(lua_gettop(L) + pushed), where_(where), exceptions_(std::uncaught_exceptions()) {}
    ~StackBalance() {
        if (std::uncaught_exceptions() != exceptions_) return;
        if (const int top = lua_gettop(L_); top != expected_) {
            std::fprintf(stderr, "Lua stack unbalanced after %s: top %d, expected %d\n", where_, top,
                         expected_);
            std::abort();
        }
    }

private:
    lua_State* L_;
    int expected_;
    const char* where_;
    int exceptions_;
#else
    constexpr StackBalance(lua_State*, int, const char*) noexcept {}
#endif

public:
    StackBalance(const StackBalance&) = delete;
    StackBalance& operator=(const StackBalance&) = delete;
};

}  // namespace qelt::lua
