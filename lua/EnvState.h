#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <lua.h>

namespace qelt::lua {

class Binder;

// What an environment shares with the references handed out to C++: the state, the thread that
// owns it, and the queue of references dropped since the last tick (from any thread).
struct EnvState {
    lua_State* L = nullptr;
    std::thread::id mainThread;
    std::atomic<bool> closed{false};
    Binder* binder = nullptr;
    // The thread (main state or coroutine) of the innermost of the binding's C functions now
    // running, or nullptr while none runs (main thread only). A call from C++ into Lua made while
    // one runs must use that thread's stack, not the main one's; at the top level the message
    // handler pinned at stack slot 1 serves protected calls from C++.
    lua_State* caller = nullptr;

    std::mutex releasedMutex;
    std::vector<int> released;

    void release(int ref) {
        if (closed.load(std::memory_order_acquire)) return;
        std::lock_guard lock(releasedMutex);
        released.push_back(ref);
    }
    bool onMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }
    // True while one of the binding's C functions runs (a call from C++ into Lua is nested).
    bool nested() const noexcept { return caller != nullptr; }
    // The stack a call from C++ into Lua works on now.
    lua_State* callingThread() const noexcept { return caller ? caller : L; }
};

// The environment state of L (kept in the state's extra space, which every coroutine copies
// from the main state when it is created).
inline EnvState* envOf(lua_State* L) noexcept {
    return *static_cast<EnvState**>(lua_getextraspace(L));
}

// Marks one of the binding's C functions as running on L, for as long as it is in scope (also
// when a Lua error unwinds it, since Lua errors are C++ exceptions in this build).
class CallScope {
public:
    explicit CallScope(lua_State* L) noexcept : env_(envOf(L)), saved_(env_->caller) { env_->caller = L; }
    ~CallScope() { env_->caller = saved_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    EnvState* env_;
    lua_State* saved_;
};

}  // namespace qelt::lua
