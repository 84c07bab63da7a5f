/*
 * Pins Lua values in the registry for C++ and gives up the slot when the last copy's cell dies.
 */
#include "lua/LuaRef.h"

#include <lauxlib.h>
#include <lua.h>

namespace qelt::lua {

LuaRef::Cell::~Cell() {
    env->release(ref);
}

LuaRef LuaRef::pop(const std::shared_ptr<EnvState>& env, lua_State* L) {
    LuaRef r;
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return r;
    }
    // Must be read before luaL_ref pops the value. Numbers and booleans give null, so sameValue
    // compares them by content.
    const void* identity = lua_topointer(L, -1);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    r.cell_ = std::shared_ptr<Cell>(new Cell{env, ref, identity});
    return r;
}

LuaRef LuaRef::at(const std::shared_ptr<EnvState>& env, lua_State* L, int index) {
    lua_pushvalue(L, index);
    return pop(env, L);
}

void LuaRef::push(lua_State* L) const {
    if (!alive()) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);
}

bool LuaRef::sameValue(const LuaRef& other) const {
    // Two empty references are equal; an empty one never equals a filled one.
    if (!cell_ || !other.cell_) return cell_ == other.cell_;
    if (cell_ == other.cell_) return true;
    // Once the environment is closed, only copies sharing one cell still compare equal.
    if (cell_->env != other.cell_->env || !alive()) return false;
    // Tables, functions and userdata have stable identities; other values compare by content.
    if (cell_->identity && cell_->identity == other.cell_->identity) return true;
    lua_State* L = cell_->env->callingThread();
    push(L);
    other.push(L);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

}  // namespace qelt::lua
