#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qelt {

// Lets other threads end the frame loop's wait between two frames early, so that work finished
// on them (a download, say) is taken as it arrives instead of at the next frame. Held by shared
// pointer, so a thread may keep signalling after the loop is gone.
class FrameWake {
public:
    // Safe from any thread; a signal given while nobody waits ends the next wait at once.
    void notify();
    // Waits until notified or `until`; true when notified (the signal is then used up).
    bool waitUntil(std::chrono::steady_clock::time_point until);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

}  // namespace qelt
