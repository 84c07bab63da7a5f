/*
 * Turns clock readings into the game, unscaled and fixed times of an engine. beginFrame() measures
 * or synthesises the frame's length, limits and scales it, and adds it to the running sums;
 * nextFixedStep() is then called until it returns false, letting fixed time catch up with game
 * time. Between those calls inFixedStep_ switches several getters over to the fixed values.
 */
#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"

namespace qelt {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
}

// lastFrameClockNanos_ copies startNanos_, so the first frame's length counts from construction.
// This relies on startNanos_ being declared first.
Time::Time(Clock& clock) : clock_(clock), startNanos_(clock.nowNanos()), lastFrameClockNanos_(startNanos_) {}

Time& Time::current() {
    return Engine::current().time();
}

double Time::time() const {
    return toSeconds(timeNanos());
}
double Time::unscaledTime() const {
    return toSeconds(inFixedStep_ ? fixedUnscaledTimeNanos_ : unscaledTimeNanos_);
}
double Time::deltaTime() const {
    return toSeconds(inFixedStep_ ? fixedDeltaNanos_ : deltaNanos_);
}
double Time::unscaledDeltaTime() const {
    return toSeconds(unscaledDeltaNanos_);
}
double Time::realtimeSinceStartup() const {
    return toSeconds(realtimeNanos());
}
std::int64_t Time::realtimeNanos() const {
    return clock_.nowNanos() - startNanos_;
}
double Time::timeSinceLevelLoad() const {
    return toSeconds(timeNanos() - levelLoadNanos_);
}

void Time::setFixedDeltaTime(double seconds) {
    // A zero step would make the fixed-step loop endless.
    fixedDeltaNanos_ = std::max<std::int64_t>(Clock::toNanos(seconds), 100'000);
}

// A negative scale becomes 0, which pauses game time; time never runs backwards.
void Time::setTimeScale(double scale) {
    timeScale_ = std::max(0.0, scale);
}

void Time::setMaximumDeltaTime(double seconds) {
    maximumDeltaNanos_ = std::max<std::int64_t>(Clock::toNanos(seconds), 1);
}

void Time::beginFrame() {
    inFixedStep_ = false;
    const std::int64_t now = clock_.nowNanos();
    // A clock that steps back yields a frame of length 0, not a negative one.
    const std::int64_t real = std::max<std::int64_t>(0, now - lastFrameClockNanos_);
    lastFrameClockNanos_ = now;

    std::int64_t unscaled = real;
    // At rate 60 the quotient is 16,666,666 with remainder 40, so the carry runs 40, 80, 60 and
    // frames last 16,666,666, 16,666,667 and 16,666,667 ns: 50 ms for three.
    if (captureFramerate_ > 0) {
        // Whole nanoseconds per frame plus a carried remainder, so `rate` frames make exactly 1 s.
        unscaled = kNanosPerSecond / captureFramerate_;
        captureRemainder_ += kNanosPerSecond % captureFramerate_;
        if (captureRemainder_ >= captureFramerate_) {
            captureRemainder_ -= captureFramerate_;
            ++unscaled;
        }
    }
    // The limit touches game time only. After a 0.5 s stall with the default limit, unscaled time
    // gains 0.5 s and game time 0.333333333 s before scaling.
    const std::int64_t clamped = std::min(unscaled, maximumDeltaNanos_);
    // Scale 1 skips the trip through double, which keeps the sum exact.
    const std::int64_t scaled =
        timeScale_ == 1.0
            ? clamped
            : static_cast<std::int64_t>(std::llround(static_cast<double>(clamped) * timeScale_));

    ++frameCount_;
    unscaledDeltaNanos_ = unscaled;
    unscaledTimeNanos_ += unscaled;
    deltaNanos_ = scaled;
    timeNanos_ += scaled;
}

bool Time::nextFixedStep() {
    // With 20 ms steps and game time at 50 ms, steps end at 20 and 40; the next would end at 60,
    // so the last 10 ms wait for a later frame.
    if (fixedTimeNanos_ + fixedDeltaNanos_ > timeNanos_) {
        inFixedStep_ = false;
        return false;
    }
    fixedTimeNanos_ += fixedDeltaNanos_;
    // At scale 0.5 a 20 ms step covers 40 ms of unscaled time. A step still due at scale 0 adds
    // nothing, which avoids dividing by zero.
    fixedUnscaledTimeNanos_ +=
        timeScale_ > 0.0
            ? static_cast<std::int64_t>(std::llround(static_cast<double>(fixedDeltaNanos_) / timeScale_))
            : 0;
    inFixedStep_ = true;
    return true;
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Time) {
    auto t = []() -> Time& { return Time::current(); };
    cls.staticProperty("time", [t] { return t().time(); });
    cls.staticProperty("unscaledTime", [t] { return t().unscaledTime(); });
    cls.staticProperty("realtimeSinceStartup", [t] { return t().realtimeSinceStartup(); });
    cls.staticProperty("deltaTime", [t] { return t().deltaTime(); });
    cls.staticProperty("unscaledDeltaTime", [t] { return t().unscaledDeltaTime(); });
    cls.staticProperty(
        "fixedDeltaTime", [t] { return t().fixedDeltaTime(); }, [t](double v) { t().setFixedDeltaTime(v); });
    cls.staticProperty("fixedTime", [t] { return t().fixedTime(); });
    cls.staticProperty("fixedUnscaledTime", [t] { return t().fixedUnscaledTime(); });
    cls.staticProperty(
        "timeScale", [t] { return t().timeScale(); }, [t](double v) { t().setTimeScale(v); });
    cls.staticProperty("timeSinceLevelLoad", [t] { return t().timeSinceLevelLoad(); });
    cls.staticProperty("frameCount", [t] { return t().frameCount(); });
    cls.staticProperty(
        "captureFramerate", [t] { return t().captureFramerate(); },
        [t](int v) { t().setCaptureFramerate(v); });
    cls.staticProperty(
        "maximumDeltaTime", [t] { return t().maximumDeltaTime(); },
        [t](double v) { t().setMaximumDeltaTime(v); });
    cls.staticProperty("inFixedTimeStep", [t] { return t().inFixedTimeStep(); });
}

}  // namespace qelt
