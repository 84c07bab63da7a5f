/*
 * Passes HTTP transfers between the threads that send requests and one worker thread that drives a
 * libcurl multi handle. enqueue() puts a transfer in toStart, the worker begins it, carries it
 * through its redirects and puts it in finished, and pump() hands its completion to the request on
 * the pumping thread. One mutex guards the lists both sides share, and curl_multi_wakeup() breaks
 * the worker's poll when there is something new to see. shutdown() stops the worker first and
 * pumps last, so that aborted requests still complete.
 */
#include "engine/io/WebRequestDriver.h"

#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/io/WebRequest.h"
#include "engine/io/WebTransfer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qelt {

struct WebRequestDriver::Impl {
    // Not recursive: finish() and attach() lock it themselves, so they must be called without it.
    mutable std::mutex mutex;
    std::condition_variable ready;  // a transfer finished
    std::vector<std::shared_ptr<WebTransfer>> toStart;
    std::vector<std::shared_ptr<WebTransfer>> finished;
    std::size_t pending = 0;
    bool stopping = false;

    // The frame loop that pumps; its handler owns the token, so the token expires with the loop.
    const FrameLoop* attachedLoop = nullptr;
    std::weak_ptr<void> attachedToken;
    // Wakes the attached loop's wait between frames, so that a finished transfer is taken at once.
    std::shared_ptr<FrameWake> wake;

    CURLM* multi = nullptr;
    std::thread worker;
    // Worker thread only.
    std::map<CURL*, std::shared_ptr<WebTransfer>> running;

    // Called with the mutex held; stopping is reset and multi created before the thread that reads
    // them starts. A joined worker is no longer joinable, so the first request after a shutdown
    // gets a fresh thread and multi handle.
    void startWorker() {
        if (worker.joinable()) return;
        WebTransfer::globalInit();
        multi = curl_multi_init();
        stopping = false;
        worker = std::thread([this] { run(); });
    }

    void stopWorker() {
        {
            std::lock_guard lock(mutex);
            if (!worker.joinable()) return;
            stopping = true;
        }
        // Without the wake-up the join could wait out a poll of up to a second. The mutex is free
        // again by now because the worker needs it to see stopping and to finish what it aborts.
        curl_multi_wakeup(multi);
        worker.join();
        curl_multi_cleanup(multi);
        multi = nullptr;
    }

    void finish(const std::shared_ptr<WebTransfer>& transfer) {
        std::lock_guard lock(mutex);
        finished.push_back(transfer);
        ready.notify_all();
        if (wake) wake->notify();
    }

    bool add(const std::shared_ptr<WebTransfer>& transfer) {
        if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
            transfer->fail(WebRequestResult::ConnectionError, WebErrorKind::Transfer,
                           "Cannot start the request");
            return false;
        }
        // This shared pointer keeps the transfer alive while libcurl's callbacks hold it as a raw
        // pointer.
        running[transfer->easy] = transfer;
        return true;
    }

    void run() {
        for (;;) {
            std::vector<std::shared_ptr<WebTransfer>> starting;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                starting.swap(toStart);
            }
            for (auto& transfer : starting) {
                // A transfer cancelled while queued never reaches begin(), so no handle or
                // download file is created for it. When begin() or add() fails, the error is
                // already recorded, and only a cancelled transfer without one gets the abort
                // below.
                if (transfer->cancelled || !transfer->begin() || !add(transfer)) {
                    if (transfer->cancelled && transfer->completion.error.empty())
                        transfer->fail(WebRequestResult::ConnectionError, WebErrorKind::Aborted,
                                       "Request aborted");
                    finish(transfer);
                }
            }
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                // Handle and result are copied out first, because the message does not survive
                // curl_multi_remove_handle().
                CURL* easy = message->easy_handle;
                CURLcode code = message->data.result;
                auto it = running.find(easy);
                // The handle leaves the multi handle before endHop(), which may free it or set it
                // up for another hop.
                curl_multi_remove_handle(multi, easy);
                if (it == running.end()) continue;
                auto transfer = it->second;
                running.erase(it);
                // If the next hop cannot be added, add() has recorded the failure and the transfer
                // finishes like any other.
                if (transfer->endHop(code) == WebTransfer::HopEnd::Redirected && add(transfer)) continue;
                finish(transfer);
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        std::vector<std::shared_ptr<WebTransfer>> unstarted;
        {
            std::lock_guard lock(mutex);
            unstarted.swap(toStart);
        }
        for (auto& transfer : unstarted) {
            transfer->fail(WebRequestResult::ConnectionError, WebErrorKind::Aborted, "Request aborted");
            finish(transfer);
        }
        // Each handle is removed before fail() frees it, since an easy handle must not be cleaned
        // up while the multi handle still holds it.
        for (auto& [easy, transfer] : running) {
            curl_multi_remove_handle(multi, easy);
            transfer->cancelled = true;
            transfer->fail(WebRequestResult::ConnectionError, WebErrorKind::Aborted, "Request aborted");
            finish(transfer);
        }
        running.clear();
    }
};

WebRequestDriver& WebRequestDriver::instance() {
    static WebRequestDriver driver;
    return driver;
}

WebRequestDriver::WebRequestDriver() : impl_(std::make_unique<Impl>()) {}

WebRequestDriver::~WebRequestDriver() {
    shutdown();
}

void WebRequestDriver::attach(FrameLoop& loop) {
    // A second attachment to the same living loop would pump twice in each stage.
    if (isAttachedTo(loop)) return;
    auto token = std::make_shared<int>(0);
    loop.stage(FrameStage::EarlyUpdate).add([this, token] { pump(); });
    loop.stage(FrameStage::BetweenFrames).add([this, token] { pump(); });
    std::lock_guard lock(impl_->mutex);
    impl_->attachedLoop = &loop;
    impl_->attachedToken = token;
    impl_->wake = loop.wake();
}

bool WebRequestDriver::isAttachedTo(const FrameLoop& loop) const {
    std::lock_guard lock(impl_->mutex);
    // The address alone is not enough: a new loop may be built where a dead one stood, and only
    // the expired token tells them apart.
    return impl_->attachedLoop == &loop && !impl_->attachedToken.expired();
}

void WebRequestDriver::enqueue(std::shared_ptr<WebRequest> request) {
    if (Engine* engine = Engine::currentOrNull(); engine && engine->isMainThread())
        attach(engine->frameLoop());
    std::lock_guard lock(impl_->mutex);
    // Counted until pump() takes the transfer, so a finished but unpumped request is still
    // pending.
    ++impl_->pending;
    impl_->startWorker();
    // The worker takes the whole list when it wakes: one wake-up serves every request queued before it.
    const bool wakeWorker = impl_->toStart.empty();
    impl_->toStart.push_back(request->transfer());
    if (wakeWorker) curl_multi_wakeup(impl_->multi);
}

void WebRequestDriver::cancel(const std::shared_ptr<WebTransfer>& transfer) {
    if (!transfer) return;
    transfer->cancelled = true;
    std::lock_guard lock(impl_->mutex);
    if (impl_->multi) curl_multi_wakeup(impl_->multi);
}

void WebRequestDriver::pump() {
    std::vector<std::shared_ptr<WebTransfer>> finished;
    {
        std::lock_guard lock(impl_->mutex);
        finished.swap(impl_->finished);
        impl_->pending -= finished.size();
    }
    // The lock is released by now, so code that runs on completion can send another request. A
    // transfer whose request no longer exists is dropped.
    for (auto& transfer : finished)
        if (auto request = transfer->owner.lock()) request->complete(std::move(transfer->completion));
}

std::size_t WebRequestDriver::pendingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pending;
}

bool WebRequestDriver::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds maxWait) {
    auto until = std::chrono::steady_clock::now() + maxWait;
    for (;;) {
        pump();
        // Tested before the clock, so even a wait of zero pumps and checks once.
        if (done()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        // Wake at least every few milliseconds: `done` may depend on more than this driver.
        std::unique_lock lock(impl_->mutex);
        impl_->ready.wait_until(lock, std::min(until, now + std::chrono::milliseconds(5)),
                                [&] { return !impl_->finished.empty(); });
    }
}

bool WebRequestDriver::waitFor(const WebRequest& request, std::chrono::milliseconds maxWait) {
    return pumpUntil([&] { return request.isDone(); }, maxWait);
}

void WebRequestDriver::shutdown() {
    impl_->stopWorker();
    pump();
}

}  // namespace qelt
