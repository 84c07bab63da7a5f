#pragma once

#include <memory>

#include "lua/EnvState.h"

struct lua_State;

namespace qelt::lua {

// A reference from C++ to one Lua value, shared by its copies. The last copy to go away queues
// the reference for release; the environment releases it at its next tick, on its own thread.
class LuaRef {
public:
    LuaRef() = default;
    // Takes the value at the top of L's stack (and pops it); nil gives an empty reference.
    static LuaRef pop(const std::shared_ptr<EnvState>& env, lua_State* L);
    // References the value at `index` without popping it.
    static LuaRef at(const std::shared_ptr<EnvState>& env, lua_State* L, int index);

    bool empty() const noexcept { return !cell_; }
    explicit operator bool() const noexcept { return !empty(); }
    void reset() noexcept { cell_.reset(); }

    // Pushes the value (nil when empty or when the environment is gone). Main thread only.
    void push(lua_State* L) const;
    int ref() const noexcept { return cell_ ? cell_->ref : -1; }
    EnvState* env() const noexcept { return cell_ ? cell_->env.get() : nullptr; }
    // False once the environment has been disposed.
    bool alive() const noexcept { return cell_ && !cell_->env->closed.load(std::memory_order_acquire); }
    // The same Lua value (same environment and raw-equal).
    bool sameValue(const LuaRef& other) const;

private:
    struct Cell {
        std::shared_ptr<EnvState> env;
        int ref;
        const void* identity;
        ~Cell();
    };
    std::shared_ptr<Cell> cell_;
};

}  // namespace qelt::lua
