#pragma once

#include <lua.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/reflect/Registry.h"

namespace qelt::lua {

// Raw Lua functions (they work on the stack and return their result count) offered as members
// of a registered class: instance methods, where position 1 is the instance, or entries of the
// class table. Register them before environments are created; they are wrapped so that a C++
// exception becomes a Lua error.
class RawMethods {
public:
    struct Entry {
        const ClassInfo* cls;
        std::string name;
        lua_CFunction function;
        bool isStatic;
    };

    static void add(const ClassInfo& cls, std::string_view name, lua_CFunction function);
    static void addStatic(const ClassInfo& cls, std::string_view name, lua_CFunction function);
    template <class T>
    static void add(std::string_view name, lua_CFunction function) {
        add(classInfo<T>(), name, function);
    }
    template <class T>
    static void addStatic(std::string_view name, lua_CFunction function) {
        addStatic(classInfo<T>(), name, function);
    }

    // The entries of `cls` itself (not of its bases), in registration order; stable addresses.
    static std::vector<const Entry*> of(const ClassInfo* cls);
};

}  // namespace qelt::lua
