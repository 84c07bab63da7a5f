/*
 * Checks the hand-over of work and console messages from other threads to the main thread. Work
 * goes through the main thread queue, which frame() drains on the thread that runs the test.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include <atomic>
#include <thread>

namespace qelt::testing {
namespace {

class Threads : public EngineTest {};

TEST_F(Threads, WorkPostedFromOtherThreadsRunsOnTheMainThreadInPostingOrder) {
    constexpr int kThreads = 4;
    constexpr int kItems = 500;
    // One list per worker, filled only by the queued tasks. As these run on the main thread, no
    // lock is needed.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offMain{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kItems; ++i) {
                MainThreadQueue& queue = engine->mainThreadQueue();
                // The values t and i are copied because the task runs after the loop has moved on.
                queue.post([&, t, i] {
                    if (!engine->isMainThread()) ++offMain;
                    seen[static_cast<std::size_t>(t)].push_back(i);
                });
            }
        });
    }
    // Frames run while the workers are still posting, so posting and draining overlap. The loop
    // ends only when all 4 * 500 = 2000 tasks have run.
    while (true) {
        frame();
        std::size_t total = 0;
        for (auto& s : seen) total += s.size();
        if (total == kThreads * kItems) break;
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(offMain.load(), 0);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kItems));
        // Order is promised per posting thread; nothing is checked about how the workers
        // interleave.
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

TEST_F(Threads, WorkPostedWhileDrainingWaitsForTheNextFrame) {
    int ran = 0;
    engine->mainThreadQueue().post([&] {
        ++ran;
        // The inner task refers to the test's own ran, not to the outer closure, so it can run
        // after the outer task is gone.
        engine->mainThreadQueue().post([&] { ++ran; });
    });
    frame();
    EXPECT_EQ(ran, 1);
    frame();
    EXPECT_EQ(ran, 2);
}

TEST_F(Threads, ConsoleMessagesFromOtherThreadsRaiseTheEventOnTheMainThread) {
    std::vector<std::string> received;
    bool onMain = true;
    engine->application().logMessageReceived.add([&](const std::string& text, const std::string&, LogType) {
        // Once false it stays false, so one call on a wrong thread is enough to fail.
        onMain = onMain && engine->isMainThread();
        received.push_back(text);
    });
    std::thread worker([&] { engine->console().warning("from a worker"); });
    // Joining first means that the message has been sent before the checks, while no frame has run
    // yet.
    worker.join();
    EXPECT_TRUE(logged(LogType::Warning, "from a worker")) << "the sink sees it at once";
    EXPECT_TRUE(received.empty());
    frame();
    EXPECT_EQ(received, (std::vector<std::string>{"from a worker"}));
    EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace qelt::testing
