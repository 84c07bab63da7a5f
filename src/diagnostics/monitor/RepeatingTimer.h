#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qelt {

// Calls a function on a thread of its own at a fixed interval until stopped.
class RepeatingTimer {
public:
    RepeatingTimer() = default;
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // The first call comes one interval after start.
    void start(std::chrono::milliseconds interval, std::function<void()> tick);
    // Returns once the timer's thread has ended; a tick in progress is waited for.
    void stop();
    bool running() const;
    // True while stop() has been asked for; long ticks may poll it to give up early.
    bool stopping() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
};

}  // namespace qelt
