#pragma once

#include <lauxlib.h>
#include <lua.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "engine/core/Object.h"
#include "lua/Guard.h"
#include "lua/Stack.h"

namespace qelt {

// The argument reading and error reporting shared by the no-allocation functions: each reads its
// arguments by stack position and writes its result into a value object the script owns. Reading
// allocates nothing; any failure becomes a Lua error whose message starts with kPrefix.
class NoGcCall {
public:
    static constexpr const char* kPrefix = "NoGc call failed: ";

    // The value object of type T at `index`, to read or to fill.
    template <class T>
    static T& value(lua_State* L, int index) {
        T* v = lua::toValue<T>(L, index);
        if (!v) fail(L, index, typeOf<T>()->name);
        return *v;
    }
    // The live engine object of class T at `index`.
    template <class T>
    static T& object(lua_State* L, int index) {
        T* o = dynamic_cast<T*>(lua::toObject(L, index));
        if (!o) fail(L, index, T::StaticTypeName);
        return *o;
    }
    static float number(lua_State* L, int index) {
        int ok = 0;
        const lua_Number n = lua_tonumberx(L, index, &ok);
        if (!ok) fail(L, index, "number");
        return static_cast<float>(n);
    }

    // Runs F inside the binding's error boundary, its failures reported with kPrefix.
    template <int (*F)(lua_State*)>
    static int guarded(lua_State* L) {
        return lua::protect(L, [](lua_State* S) {
            try {
                return F(S);
            } catch (const std::exception& e) {
                throw std::runtime_error(std::string(kPrefix) + e.what());
            }
        });
    }

private:
    struct ArgumentError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    [[noreturn]] static void fail(lua_State* L, int index, std::string_view expected) {
        throw ArgumentError("argument #" + std::to_string(index) + ": " + std::string(expected) +
                            " expected, got " + lua::describeValue(L, index));
    }
};

}  // namespace qelt
