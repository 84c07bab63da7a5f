#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qelt {

class FrameWake;

// Work handed to the main thread by other threads. post() is safe from any thread; the frame
// loop drains the queue once per frame (right after the time update, before fixed steps) and,
// woken by each post, in its wait between frames. Work posted while the queue is being drained
// runs at the next drain.
class MainThreadQueue {
public:
    using Work = std::function<void()>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    MainThreadQueue() = default;
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    static MainThreadQueue& current();

    void post(Work work);
    // Signalled by every post (the frame loop's wake).
    void setWake(std::shared_ptr<FrameWake> wake);
    std::size_t pending() const;

    // Runs the work queued so far, in posting order; an exception from one item goes to
    // onError and the rest still run. Returns how many items ran (0 when called from queued work).
    std::size_t drain(const ErrorHandler& onError = {});

private:
    mutable std::mutex mutex_;
    std::vector<Work> queue_;
    std::vector<Work> running_;
    bool draining_ = false;
    std::shared_ptr<FrameWake> wake_;
};

}  // namespace qelt
