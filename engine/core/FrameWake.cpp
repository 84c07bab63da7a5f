/*
 * Passes a wake-up between threads as one flag guarded by a mutex.
 */
#include "engine/core/FrameWake.h"

namespace qelt {

void FrameWake::notify() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_one();
}

bool FrameWake::waitUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, until, [this] { return signalled_; })) return false;
    // Several notifies before a wait leave one flag, so they end one wait.
    signalled_ = false;
    return true;
}

}  // namespace qelt
