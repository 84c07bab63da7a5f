/*
 * Converts seconds to whole nanoseconds and implements waiting: the manual clock jumps its atomic
 * counter forward, while the steady clock turns a deadline into a time point and blocks on it or
 * on the wake object.
 */
#include "engine/core/Clock.h"

#include "engine/core/FrameWake.h"

#include <cmath>
#include <thread>

namespace qelt {

std::int64_t Clock::toNanos(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

bool Clock::waitUntil(std::int64_t deadlineNanos, FrameWake&) {
    sleepUntil(deadlineNanos);
    return false;
}

void ManualClock::sleepUntil(std::int64_t deadlineNanos) {
    std::int64_t now = now_.load(std::memory_order_acquire);
    // A failed exchange reloads now, so a concurrent advance past the deadline ends the loop.
    while (now < deadlineNanos &&
           !now_.compare_exchange_weak(now, deadlineNanos, std::memory_order_acq_rel)) {
    }
}

std::int64_t SteadyClock::nowNanos() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
        .count();
}

void SteadyClock::sleepUntil(std::int64_t deadlineNanos) {
    std::this_thread::sleep_until(start_ + std::chrono::nanoseconds(deadlineNanos));
}

bool SteadyClock::waitUntil(std::int64_t deadlineNanos, FrameWake& wake) {
    return wake.waitUntil(start_ + std::chrono::nanoseconds(deadlineNanos));
}

}  // namespace qelt
