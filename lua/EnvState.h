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
    // Nesting of the binding's C functions now running (main thread only). At depth 0 the
    // message handler pinned at stack slot 1 serves protected calls from C++.
    int callDepth = 0;

    std::mutex releasedMutex;
    std::vector<int> released;

    void release(int ref) {
        if (closed.load(std::memory_order_acquire)) return;
        std::lock_guard lock(releasedMutex);
        released.push_back(ref);
    }
    bool onMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }
};

// The environment state of L (kept in the state's extra space).
inline EnvState* envOf(lua_State* L) noexcept {
    return *static_cast<EnvState**>(lua_getextraspace(L));
}

}  // namespace qelt::lua
