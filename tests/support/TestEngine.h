#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"

namespace qelt::testing {

using LogLine = std::pair<LogType, std::string>;

// An engine on a manual clock whose console lines are kept for the test to read. Fixtures inherit it
// (or hold one), so a test says engine->..., clock->advance(...), frame() and logged(...). The engine
// is made at construction and is current until stopEngine() or the destructor.
class TestEngine {
public:
    explicit TestEngine(double startSeconds = 0.0);
    virtual ~TestEngine();
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // Destroys the engine now, for fixtures whose own state must outlive it.
    void stopEngine();

    // Advances the clock by dt (frameStep when not told), then runs one frame.
    void frame();
    void frame(double dt);
    void frames(int n);
    void frames(int n, double dt);

    // Whether (how often) a console line of that type contains `part`; safe while other threads log.
    bool logged(LogType type, std::string_view part) const;
    int logCount(LogType type, std::string_view part) const;
    // The lines so far, copied under the lock, for tests whose engine logs from other threads.
    std::vector<LogLine> logLines() const;
    void clearLogs();

    double frameStep = 0.02;
    // Declared before the engine: the engine's own teardown may still write to the console.
    std::vector<LogLine> logs;
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;

private:
    mutable std::mutex logMutex_;
};

}  // namespace qelt::testing
