/*
 * Runs an engine under a clock that the test moves by hand and records its console lines. Each
 * frame advances the clock and then steps the loop. The console sink writes to logs under a mutex,
 * which the query methods take too.
 */
#include "tests/support/TestEngine.h"

#include "engine/core/FrameLoop.h"

namespace qelt::testing {

TestEngine::TestEngine(double startSeconds) {
    auto manual = std::make_unique<ManualClock>(startSeconds);
    // The engine takes ownership, so this plain pointer is valid only as long as the engine.
    clock = manual.get();
    engine = std::make_unique<Engine>(std::move(manual));
    engine->console().setSink([this](LogType type, std::string_view message, std::string_view) {
        std::lock_guard lock(logMutex_);
        logs.emplace_back(type, std::string(message));
    });
}

TestEngine::~TestEngine() {
    // logMutex_ is declared after the engine and would be destroyed before it, so the engine has
    // to go here, while its sink can still lock.
    stopEngine();
}

void TestEngine::stopEngine() {
    engine.reset();
    clock = nullptr;
}

void TestEngine::frame() {
    frame(frameStep);
}

void TestEngine::frame(double dt) {
    // The clock moves first, so the step already sees the new time.
    clock->advance(dt);
    engine->frameLoop().step();
}

void TestEngine::frames(int n) {
    frames(n, frameStep);
}

void TestEngine::frames(int n, double dt) {
    for (int i = 0; i < n; ++i) frame(dt);
}

bool TestEngine::logged(LogType type, std::string_view part) const {
    return logCount(type, part) > 0;
}

int TestEngine::logCount(LogType type, std::string_view part) const {
    std::lock_guard lock(logMutex_);
    int count = 0;
    // An empty part matches each line of the type.
    for (const auto& [t, m] : logs)
        if (t == type && m.find(part) != std::string::npos) ++count;
    return count;
}

std::vector<LogLine> TestEngine::logLines() const {
    std::lock_guard lock(logMutex_);
    return logs;
}

void TestEngine::clearLogs() {
    std::lock_guard lock(logMutex_);
    logs.clear();
}

}  // namespace qelt::testing
