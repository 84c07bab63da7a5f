/*
 * Runs one worker thread that waits on a condition variable, so stop can cut an interval short;
 * the mutex is free during a tick, letting it call stopping.
 */
#include "src/diagnostics/monitor/RepeatingTimer.h"

namespace qelt {

RepeatingTimer::~RepeatingTimer() {
    stop();
}

void RepeatingTimer::start(std::chrono::milliseconds interval, std::function<void()> tick) {
    stop();
    std::lock_guard lock(mutex_);
    stop_ = false;
    thread_ = std::thread([this, interval, tick = std::move(tick)] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
            lock.unlock();
            tick();
            lock.lock();
        }
    });
}

void RepeatingTimer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        stop_ = true;
    }
    wake_.notify_all();
    // Joined without holding the mutex, which the worker needs to finish. A tick must not call
    // stop or start, as it would join itself.
    thread_.join();
    std::lock_guard lock(mutex_);
    thread_ = std::thread();
}

bool RepeatingTimer::running() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && !stop_;
}

bool RepeatingTimer::stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

}  // namespace qelt
