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
    // The thread running script code now: the coroutine that the environment's coroutine library
    // resumed last and that has not yet yielded or returned, else the main state (nullptr before
    // the state exists). A call from C++ into Lua works on this thread's stack, so that a value or
    // a call lands on the coroutine that asked for it. Tracked where threads switch, so the
    // binding's own calls carry no bookkeeping (main thread only).
    lua_State* running = nullptr;
    // How many calls into script code are active that the environment knows of: its own protected
    // calls from C++, coroutine resumes, and calls of the binding's C functions that found none of
    // those active (script code entered by someone else's lua_pcall). Kept where Lua is entered,
    // so that the binding's calls made from scripts the environment runs only read it.
    int entered = 0;
    // Added to `entered` when the environment closes, so that the per-frame hook path asks "open
    // and at the top level" with one load (entered == 0). A closed environment runs no script code,
    // so nothing reads the count as nesting then.
    static constexpr int ClosedMark = 1 << 30;

    std::mutex releasedMutex;
    std::vector<int> released;

    void release(int ref) {
        if (closed.load(std::memory_order_acquire)) return;
        std::lock_guard lock(releasedMutex);
        released.push_back(ref);
    }
    bool onMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }
    // True while script code runs (a call from C++ into Lua is nested). At the top level the message handler
    // pinned at slot 1 of the main state serves protected calls from C++; nested, each call pushes its own.
    bool nested() const noexcept { return entered != 0; }
    // The stack a call from C++ into Lua works on now.
    lua_State* callingThread() const noexcept { return running ? running : L; }
};

// The environment state of L (kept in the state's extra space, which every coroutine copies
// from the main state when it is created).
inline EnvState* envOf(lua_State* L) noexcept {
    return *static_cast<EnvState**>(lua_getextraspace(L));
}

// Counts a call into script code as active for as long as it is in scope (also when a Lua error
// unwinds it, since Lua errors are C++ exceptions in this build).
class EnteredScope {
public:
    explicit EnteredScope(EnvState* env) noexcept : env_(env) { ++env_->entered; }
    ~EnteredScope() { --env_->entered; }
    EnteredScope(const EnteredScope&) = delete;
    EnteredScope& operator=(const EnteredScope&) = delete;

private:
    EnvState* env_;
};

// lua_pcall on L, counted as a call into script code while it runs.
inline int enterScript(EnvState* env, lua_State* L, int args, int results, int handler) {
    EnteredScope entered(env);
    return lua_pcall(L, args, results, handler);
}

// enterScript for a call known to start at the top level (entered was 0 when the caller looked):
// the count is set, not read and raised; leaving lowers it, which also keeps a ClosedMark added
// meanwhile.
inline int enterScriptFromTop(EnvState* env, lua_State* L, int args, int results, int handler) {
    struct Leave {
        EnvState* env;
        ~Leave() { --env->entered; }
    } leave{env};
    env->entered = 1;
    return lua_pcall(L, args, results, handler);
}

// Records `thread` as the running thread, and a call into script code as active, for as long as
// it is in scope.
class RunningThread {
public:
    RunningThread(EnvState* env, lua_State* thread) noexcept : env_(env), saved_(env->running) {
        env_->running = thread;
        ++env_->entered;
    }
    ~RunningThread() {
        --env_->entered;
        env_->running = saved_;
    }
    RunningThread(const RunningThread&) = delete;
    RunningThread& operator=(const RunningThread&) = delete;

private:
    EnvState* env_;
    lua_State* saved_;
};

}  // namespace qelt::lua
