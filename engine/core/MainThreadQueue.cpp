/*
 * Passes callables from posting threads to whichever thread calls drain, which runs them in order
 * outside the lock.
 */
#include "engine/core/MainThreadQueue.h"

#include "engine/core/Engine.h"
#include "engine/core/FrameWake.h"

namespace qelt {

MainThreadQueue& MainThreadQueue::current() {
    return Engine::current().mainThreadQueue();
}

void MainThreadQueue::post(Work work) {
    if (!work) return;
    std::shared_ptr<FrameWake> wake;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        // Copied under the lock and notified after it, so the woken thread need not wait for
        // mutex_ and the wake stays alive if setWake replaces it.
        wake = wake_;
    }
    if (wake) wake->notify();
}

void MainThreadQueue::setWake(std::shared_ptr<FrameWake> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

std::size_t MainThreadQueue::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::size_t MainThreadQueue::drain(const ErrorHandler& onError) {
    // A nested drain would disturb the loop over running_.
    if (draining_) return 0;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return 0;
        // running_ is empty here, so queue_ becomes empty and work can post again without
        // deadlock.
        running_.swap(queue_);
    }
    draining_ = true;
    std::size_t ran = 0;
    for (auto& work : running_) {
        try {
            work();
        } catch (...) {
            if (onError) onError(std::current_exception());
        }
        ++ran;
    }
    running_.clear();
    draining_ = false;
    return ran;
}

}  // namespace qelt
