#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qelt {

class FrameWake;

// The frame loop's source of real time, in nanoseconds since the clock's own epoch.
// Time is kept in integer nanoseconds so that sums of frame steps are exact.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowNanos() const = 0;
    // Blocks (or, for a manual clock, jumps) until nowNanos() >= deadline.
    virtual void sleepUntil(std::int64_t deadlineNanos) = 0;
    // Sleeps like sleepUntil, but a real clock returns early (true) when `wake` is signalled.
    // A manual clock never waits, so it jumps to the deadline and returns false.
    virtual bool waitUntil(std::int64_t deadlineNanos, FrameWake& wake);

    double nowSeconds() const { return static_cast<double>(nowNanos()) * 1e-9; }

    static std::int64_t toNanos(double seconds);
};

// A clock that only moves when told to: tests advance it, so "0.25 s later" is exact and instant.
// Reads and advances are atomic, so other threads may read it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double startSeconds = 0.0) : now_(toNanos(startSeconds)) {}

    std::int64_t nowNanos() const override { return now_.load(std::memory_order_acquire); }
    void sleepUntil(std::int64_t deadlineNanos) override;

    void advance(double seconds) { advanceNanos(toNanos(seconds)); }
    void advanceNanos(std::int64_t nanos) { now_.fetch_add(nanos, std::memory_order_acq_rel); }
    void setSeconds(double seconds) { now_.store(toNanos(seconds), std::memory_order_release); }

private:
    std::atomic<std::int64_t> now_;
};

// Real monotonic time, counted from the clock's construction.
class SteadyClock final : public Clock {
public:
    SteadyClock() : start_(std::chrono::steady_clock::now()) {}
    std::int64_t nowNanos() const override;
    void sleepUntil(std::int64_t deadlineNanos) override;
    bool waitUntil(std::int64_t deadlineNanos, FrameWake& wake) override;

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace qelt
