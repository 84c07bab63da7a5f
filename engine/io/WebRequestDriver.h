#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace qelt {

class FrameLoop;
class WebRequest;
struct WebTransfer;

// Runs the HTTP transfers of every WebRequest on one libcurl multi handle in a worker thread and
// hands finished ones back to the thread that calls pump(), so requests change state only there.
// An attached frame loop pumps at the start of every frame and, woken by each finished transfer, in
// its wait between frames. Local ("file://", "jar:file://") requests complete inside send().
// A routine waits for a request with `co_await request->send();`.
class WebRequestDriver {
public:
    static WebRequestDriver& instance();

    WebRequestDriver();
    ~WebRequestDriver();
    WebRequestDriver(const WebRequestDriver&) = delete;
    WebRequestDriver& operator=(const WebRequestDriver&) = delete;

    // Completes every finished transfer.
    void pump();
    // Pumps at the start of every frame of `loop` (its EarlyUpdate stage) and when a finished
    // transfer wakes it between frames, for as long as the loop lives. A request sent on the main thread of a
    // running engine attaches that engine's loop itself.
    void attach(FrameLoop& loop);
    bool isAttachedTo(const FrameLoop& loop) const;
    // Requests sent but not yet completed.
    std::size_t pendingCount() const;

    // For programs without a frame loop: pumps until `done` holds or `maxWait` passes, sleeping while
    // nothing is ready. True when `done` held.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds maxWait = std::chrono::minutes(5));
    bool waitFor(const WebRequest& request, std::chrono::milliseconds maxWait = std::chrono::minutes(5));

    // Aborts every transfer and stops the worker; later requests start it again.
    void shutdown();

    // Used by WebRequest for its HTTP transfers.
    void enqueue(std::shared_ptr<WebRequest> request);
    void cancel(const std::shared_ptr<WebTransfer>& transfer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qelt
