/*
 * Runs one Lua state for C++: it opens and closes the state, extends require, runs chunks, and
 * reads or writes globals by dotted path. Path walks can raise Lua errors through metamethods, so
 * they are pushed as C functions and run by enterScript with a traceback handler beneath them; a
 * failed status goes to throwLuaError. EnvState is shared with the references C++ holds, so
 * dispose marks it closed before closing Lua. References dropped by C++ wait there until tick
 * releases them.
 */
#include "lua/LuaEnv.h"

#include <lauxlib.h>
#include <lualib.h>

#include <cstdlib>
#include <cstring>

#include "lua/Binder.h"
#include "lua/CoroutineTracking.h"
#include "lua/Guard.h"

namespace qelt::lua {

namespace {

// The registry key under which the environment object is stored.
const char kEnvKey = 0;

// Follows the lua_Alloc contract: size 0 frees and returns null, which realloc does not promise. A
// failed realloc returns null and leaves the old block valid, as Lua expects.
void* defaultAlloc(void*, void* ptr, std::size_t, std::size_t size) {
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    return std::realloc(ptr, size);
}

int panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "unprotected Lua error: %s\n", message ? message : "(not a string)");
    std::abort();
}

// The searcher `require` runs for a custom loader (upvalue: the loader).
int searchCustomLoader(lua_State* L) {
    auto* loader = static_cast<LuaEnv::Loader*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* name = luaL_checkstring(L, 1);
    int status = LUA_OK;
    bool found = false;
    {
        // The bytes live in this inner block so that they are destroyed before luaL_error below,
        // which does not return. Lua has compiled the chunk by then and no longer needs them.
        std::optional<std::string> bytes = (*loader)(std::string(name));
        if (bytes) {
            found = true;
            // Text only: a crafted binary chunk can corrupt the virtual machine.
            status = luaL_loadbufferx(L, bytes->data(), bytes->size(), name, "t");
        }
    }
    if (!found) {
        // Returning a message instead of raising an error lets require go on to the next searcher.
        lua_pushfstring(L, "no custom loader entry '%s'", name);
        return 1;
    }
    if (status != LUA_OK) {
        return luaL_error(L, "error loading module '%s':\n\t%s", name, lua_tostring(L, -1));
    }
    lua_pushstring(L, name);
    return 2;
}

// guarded takes its target as a template argument, but this function is known only at run time, so
// it is reached through the upvalue, which points at an element of functions_.
int callRegistered(lua_State* L) {
    auto* f = static_cast<lua_CFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    return (*f)(L);
}

// Walks "a.b.c" from the global table with lua_getfield (metatables apply, so class tables work).
// Leaves the value (or nil) on the stack.
void walkPath(lua_State* L, std::string_view path, std::size_t parts) {
    lua_pushglobaltable(L);
    std::size_t start = 0;
    char buffer[128];
    for (std::size_t i = 0; i < parts; ++i) {
        std::size_t dot = path.find('.', start);
        std::string_view part =
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        int t = lua_type(L, -1);
        // Strings have a metatable in Lua, so without this test "s.len" on a global string s would
        // yield the string library's function instead of nil.
        if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        if (part.size() < sizeof(buffer)) {
            std::memcpy(buffer, part.data(), part.size());
            buffer[part.size()] = '\0';
            lua_getfield(L, -1, buffer);
        } else {
            lua_getfield(L, -1, std::string(part).c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

// Gives one more than the number of dots, so "a.b.c" has 3 parts.
std::size_t countParts(std::string_view path) {
    std::size_t n = 1;
    for (char c : path) n += c == '.';
    return n;
}

// (path) -> the value at the path, or nil.
int protectedGet(lua_State* L) {
    std::size_t n = 0;
    const char* p = lua_tolstring(L, 1, &n);
    std::string_view path(p, n);
    walkPath(L, path, countParts(path));
    return 1;
}

// (value, path): stores the value, creating missing tables on the way.
int protectedSet(lua_State* L) {
    std::size_t n = 0;
    const char* p = lua_tolstring(L, 2, &n);
    std::string_view path(p, n);
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        std::string part(
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            lua_pushvalue(L, 1);
            lua_setfield(L, -2, part.c_str());
            return 0;
        }
        int t = lua_getfield(L, -1, part.c_str());
        // Only nil is replaced by a new table: one copy is stored in the parent at -3, the other
        // stays as the next container. A false or a number on the way raises the error below.
        if (t == LUA_TNIL) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        } else if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
            return luaL_error(L, "cannot set '%s': '%s' is not a table", p, part.c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

}  // namespace

LuaEnv::LuaEnv() {
    open(defaultAlloc, nullptr);
}

LuaEnv::LuaEnv(lua_Alloc allocator, void* allocatorData) {
    open(allocator, allocatorData);
}

void LuaEnv::open(lua_Alloc allocator, void* allocatorData) {
    state_ = std::make_shared<EnvState>();
    state_->mainThread = std::this_thread::get_id();
    L_ = lua_newstate(allocator, allocatorData);
    if (!L_) throw LuaError("cannot create a Lua state", {});
    state_->L = L_;
    lua_atpanic(L_, panic);
    luaL_openlibs(L_);
    // The stack must be empty when the handler is pushed below, so the Binder constructor and
    // trackCoroutines have to leave nothing on it, and installGlobals must not disturb slot 1.
    binder_ = std::make_unique<Binder>(L_, state_);
    trackCoroutines(L_);
    // Stays at slot 1: protected calls made from C++ at the top level use it as their handler.
    pushTracebackHandler(L_);
    lua_pushlightuserdata(L_, this);
    lua_rawsetp(L_, LUA_REGISTRYINDEX, &kEnvKey);
    binder_->installGlobals(L_);
}

LuaEnv::~LuaEnv() {
    dispose();
}

LuaEnv* LuaEnv::from(lua_State* L) noexcept {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvKey);
    auto* env = static_cast<LuaEnv*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return env;
}

void LuaEnv::dispose() {
    if (!L_) return;
    // Closed is set before lua_close because closing runs finalizers, which must already see the
    // environment as closed. ClosedMark also makes entered non-zero, which keeps hooks off their
    // direct path.
    state_->closed.store(true, std::memory_order_release);
    state_->entered += EnvState::ClosedMark;
    lua_close(L_);
    L_ = nullptr;
    state_->L = nullptr;
    state_->running = nullptr;
    state_->binder = nullptr;
    binder_.reset();
    std::lock_guard lock(state_->releasedMutex);
    state_->released.clear();
}

void LuaEnv::addLoader(Loader loader) {
    // A deque does not move its elements on push_back, so the pointer kept in the closure below
    // stays valid as loaders are added.
    loaders_.push_back(std::move(loader));
    lua_State* L = thread();
    const int base = lua_gettop(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    const int searchers = lua_gettop(L);
    // After the preload searcher and the custom loaders added before this one.
    const lua_Integer position = 1 + static_cast<lua_Integer>(loaders_.size());
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, searchers));
    // Shifts the tail up from the end so that nothing is overwritten. With four standard searchers
    // and a first loader, position is 2: entries 4 to 2 move to 5 to 3, freeing slot 2.
    for (lua_Integer i = n; i >= position; --i) {
        lua_rawgeti(L, searchers, i);
        lua_rawseti(L, searchers, i + 1);
    }
    lua_pushlightuserdata(L, &loaders_.back());
    lua_pushcclosure(L, guarded<searchCustomLoader>, 1);
    lua_rawseti(L, searchers, position);
    lua_settop(L, base);
}

void LuaEnv::closeStandardSearchers() {
    lua_State* L = L_;
    const int base = lua_gettop(L);
    lua_getglobal(L, "package");
    const int package = lua_gettop(L);
    lua_pushliteral(L, "");
    lua_setfield(L, package, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, package, "cpath");
    lua_pushnil(L);
    lua_setfield(L, package, "loadlib");
    lua_getfield(L, package, "searchers");
    const int searchers = lua_gettop(L);
    // The preload searcher stays first; custom loaders are recognised by their C function.
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, searchers));
    lua_Integer kept = 1;
    for (lua_Integer i = 2; i <= n; ++i) {
        lua_rawgeti(L, searchers, i);
        // Compacts in place: kept never passes i, so an entry is read before its slot is reused.
        // With five entries of which only the second is custom, kept ends at 2 and the next loop
        // clears 5 to 3.
        if (lua_tocfunction(L, -1) == &guarded<searchCustomLoader>) {
            lua_rawseti(L, searchers, ++kept);
        } else {
            lua_pop(L, 1);
        }
    }
    for (lua_Integer i = n; i > kept; --i) {
        lua_pushnil(L);
        lua_rawseti(L, searchers, i);
    }
    lua_settop(L, base);
}

void LuaEnv::doString(std::string_view chunk, std::string_view chunkName) {
    lua_State* L = thread();
    const int base = lua_gettop(L);
    pushTracebackHandler(L);
    int status = luaL_loadbufferx(L, chunk.data(), chunk.size(), std::string(chunkName).c_str(), "t");
    if (status == LUA_OK) status = enterScript(state_.get(), L, 0, 0, base + 1);
    if (status != LUA_OK) {
        lua_remove(L, base + 1);
        throwLuaError(L, status);
    }
    lua_settop(L, base);
}

void LuaEnv::pushPath(std::string_view path) const {
    // Metamethods may run on the way (class tables), so the walk is a protected call.
    lua_State* L = thread();
    const int base = lua_gettop(L);
    pushTracebackHandler(L);
    lua_pushcfunction(L, guarded<protectedGet>);
    lua_pushlstring(L, path.data(), path.size());
    int status = enterScript(state_.get(), L, 1, 1, base + 1);
    // Moves the result, or the error, down to base + 1 before the status is tested.
    lua_remove(L, base + 1);
    if (status != LUA_OK) throwLuaError(L, status);
}

LuaFunction LuaEnv::function(std::string_view path) const {
    lua_State* L = thread();
    pushPath(path);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return {};
    }
    return LuaFunction(LuaRef::pop(state_, L));
}

// Consumes the value on top whether the store succeeds or throws. The call works on a copy,
// because the handler and the function must lie below the arguments.
void LuaEnv::storeAtTop(std::string_view path) {
    lua_State* L = thread();
    const int value = lua_gettop(L);
    pushTracebackHandler(L);
    lua_pushcfunction(L, guarded<protectedSet>);
    lua_pushvalue(L, value);
    lua_pushlstring(L, path.data(), path.size());
    int status = enterScript(state_.get(), L, 2, 0, value + 1);
    if (status != LUA_OK) {
        lua_remove(L, value + 1);
        lua_remove(L, value);
        throwLuaError(L, status);
    }
    lua_settop(L, value - 1);
}

// Takes the same walk as a store, so clearing "a.b" when a is missing creates an empty table a.
void LuaEnv::setNil(std::string_view path) {
    lua_pushnil(thread());
    storeAtTop(path);
}

void LuaEnv::registerFunction(std::string_view path, lua_CFunction function) {
    // The closure keeps the address of this element, so entries must stay in functions_ while the
    // state is open.
    functions_.push_back(function);
    lua_State* L = thread();
    lua_pushlightuserdata(L, &functions_.back());
    lua_pushcclosure(L, guarded<callRegistered>, 1);
    storeAtTop(path);
}

std::size_t LuaEnv::tick() {
    if (!L_ || !state_->onMainThread()) return 0;
    std::vector<int> released;
    {
        // Takes the whole queue in one swap, so the lock is not held while the registry changes;
        // references queued meanwhile wait for the next tick.
        std::lock_guard lock(state_->releasedMutex);
        released.swap(state_->released);
    }
    for (int ref : released) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
    lua_gc(L_, LUA_GCSTEP, 0);
    return released.size();
}

std::size_t LuaEnv::pendingReleases() const {
    std::lock_guard lock(state_->releasedMutex);
    return state_->released.size();
}

}  // namespace qelt::lua
