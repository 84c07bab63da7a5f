#pragma once

#include <cstdint>

namespace qelt {

class Clock;
class FrameLoop;
class SceneManager;

// Frame time of one engine. Values are seconds as double; internally everything is counted in
// integer nanoseconds so that frame sums are exact. While fixed steps run, time() and
// deltaTime() report the fixed-step values, as the usual engine does.
class Time {
public:
    explicit Time(Clock& clock);
    Time(const Time&) = delete;
    Time& operator=(const Time&) = delete;

    static Time& current();

    double time() const;  // game time at the start of this frame (scaled)
    double unscaledTime() const;
    double realtimeSinceStartup() const;  // real time, read from the clock at each call
    double deltaTime() const;
    double unscaledDeltaTime() const;
    double fixedDeltaTime() const { return toSeconds(fixedDeltaNanos_); }
    void setFixedDeltaTime(double seconds);
    double fixedTime() const { return toSeconds(fixedTimeNanos_); }
    double fixedUnscaledTime() const { return toSeconds(fixedUnscaledTimeNanos_); }
    double timeScale() const { return timeScale_; }
    void setTimeScale(double scale);
    // Game time since the active scene was loaded.
    double timeSinceLevelLoad() const;
    int frameCount() const { return frameCount_; }
    // When > 0, each frame advances by exactly 1/rate seconds (times timeScale), whatever the real time.
    int captureFramerate() const { return captureFramerate_; }
    void setCaptureFramerate(int rate) { captureFramerate_ = rate < 0 ? 0 : rate; }
    double maximumDeltaTime() const { return toSeconds(maximumDeltaNanos_); }
    void setMaximumDeltaTime(double seconds);
    bool inFixedTimeStep() const { return inFixedStep_; }

    // Nanosecond forms, for exact comparisons (routine waits).
    std::int64_t timeNanos() const { return inFixedStep_ ? fixedTimeNanos_ : timeNanos_; }
    std::int64_t realtimeNanos() const;

private:
    friend class FrameLoop;
    friend class SceneManager;

    static double toSeconds(std::int64_t nanos) { return static_cast<double>(nanos) * 1e-9; }

    // Called by the frame loop at the start of each frame.
    void beginFrame();
    // Returns true and advances fixed time when one more fixed step is due.
    bool nextFixedStep();
    void endFixedSteps() { inFixedStep_ = false; }
    void markLevelLoaded() { levelLoadNanos_ = timeNanos_; }

    Clock& clock_;
    std::int64_t startNanos_;
    std::int64_t lastFrameClockNanos_;
    std::int64_t timeNanos_ = 0;
    std::int64_t unscaledTimeNanos_ = 0;
    std::int64_t deltaNanos_ = 0;
    std::int64_t unscaledDeltaNanos_ = 0;
    std::int64_t fixedDeltaNanos_ = 20'000'000;
    std::int64_t fixedTimeNanos_ = 0;
    std::int64_t fixedUnscaledTimeNanos_ = 0;
    std::int64_t maximumDeltaNanos_ = 333'333'333;
    std::int64_t levelLoadNanos_ = 0;
    double timeScale_ = 1.0;
    int frameCount_ = 0;
    int captureFramerate_ = 0;
    std::int64_t captureRemainder_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace qelt
