/*
 * Computes scalar maths for interpolation, angles, rounding, powers of two and sRGB conversion.
 * Larger helpers are built from smaller ones: angle functions rest on repeat through deltaAngle,
 * limited interpolation rests on clamp01, and the float-to-int functions round first and then pass
 * through saturateToInt. Nothing is stored here between calls.
 */
#include "engine/math/Mathf.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qelt {

namespace {

// Casting an out-of-range float to int is undefined; saturate instead (NaN -> INT_MIN, like x86 conversion).
int saturateToInt(float f) {
    // NaN fails both range tests below and would reach the cast, so it is caught first.
    if (std::isnan(f)) return INT_MIN;
    // 2^31 is exact as a float while INT_MAX is not, hence >= here. -2^31 fits in an int, so the
    // lower test is strict.
    if (f >= 2147483648.0f) return INT_MAX;
    if (f < -2147483648.0f) return INT_MIN;
    return static_cast<int>(f);
}

}  // namespace

bool Mathf::approximately(float a, float b) {
    // The tolerance grows with the larger operand. The absolute floor matters at zero: for 0 and 0
    // the relative part is 0, and 0 < 0 would fail.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float Mathf::abs(float f) {
    return std::fabs(f);
}
float Mathf::min(float a, float b) {
    return a < b ? a : b;
}
float Mathf::max(float a, float b) {
    return a > b ? a : b;
}
float Mathf::sqrt(float f) {
    return std::sqrt(f);
}
float Mathf::pow(float f, float p) {
    return std::pow(f, p);
}
float Mathf::sin(float f) {
    return std::sin(f);
}
float Mathf::cos(float f) {
    return std::cos(f);
}
float Mathf::tan(float f) {
    return std::tan(f);
}
float Mathf::asin(float f) {
    return std::asin(f);
}
float Mathf::acos(float f) {
    return std::acos(f);
}
float Mathf::atan(float f) {
    return std::atan(f);
}
float Mathf::atan2(float y, float x) {
    return std::atan2(y, x);
}
float Mathf::exp(float f) {
    return std::exp(f);
}
float Mathf::log(float f) {
    return std::log(f);
}
float Mathf::log10(float f) {
    return std::log10(f);
}

float Mathf::lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
float Mathf::lerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}

float Mathf::inverseLerp(float a, float b, float value) {
    // Equal ends would divide by zero, so they skip this and give 0. Reversed ends work: 20 to 10
    // at 15 gives -5 / -10 = 0.5.
    if (a != b) return clamp01((value - a) / (b - a));
    return 0.0f;
}

float Mathf::clamp(float value, float lo, float hi) {
    // NaN fails both comparisons and comes back unchanged.
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

int Mathf::clamp(int value, int lo, int hi) {
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

float Mathf::clamp01(float value) {
    return clamp(value, 0.0f, 1.0f);
}

float Mathf::repeat(float t, float length) {
    // floor, unlike truncation, wraps negatives upwards: -30 with length 360 gives -30 + 360 =
    // 330. The clamp absorbs rounding that lands just outside the range.
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Mathf::pingPong(float t, float length) {
    t = repeat(t, length * 2.0f);
    // With length 3, t 4 stays 4 after wrapping at 6 and folds back to 3 - 1 = 2.
    return length - std::fabs(t - length);
}

float Mathf::deltaAngle(float current, float target) {
    float delta = repeat(target - current, 360.0f);
    // Turns over half a circle go the other way: 10 to 350 wraps to 340 and becomes -20.
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

float Mathf::lerpAngle(float a, float b, float t) {
    // The result is not wrapped: 350 to 10 at t 0.5 gives 360.
    return a + deltaAngle(a, b) * clamp01(t);
}

float Mathf::moveTowards(float current, float target, float maxDelta) {
    // Returning the target itself ends the motion exactly, without stepping past it.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + sign(target - current) * maxDelta;
}

float Mathf::moveTowardsAngle(float current, float target, float maxDelta) {
    float delta = deltaAngle(current, target);
    if (-maxDelta < delta && delta < maxDelta) return target;
    // Aiming at current + delta keeps the short way round: 350 towards 10 by 5 heads for 370 and
    // gives 355.
    return moveTowards(current, current + delta, maxDelta);
}

float Mathf::smoothStep(float from, float to, float t) {
    t = clamp01(t);
    // 3t^2 - 2t^3 has zero slope at both ends; t 0.25 becomes 0.15625.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

float Mathf::smoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // The floor keeps the division below finite when smoothTime is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // The cubic approximates e^x, so expo is a decay factor close to e^-x; at x 1 the cubic is
    // 2.715.
    float expo = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the remaining distance is what enforces maxSpeed; target is then moved to match the
    // limited distance.
    change = clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * expo;
    float output = target + (change + temp) * expo;
    // Never overshoot the original target.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        currentVelocity = (output - originalTo) / deltaTime;
    }
    return output;
}

// Zero counts as positive, so the result is never 0.
float Mathf::sign(float f) {
    return f >= 0.0f ? 1.0f : -1.0f;
}

float Mathf::round(float f) {
    if (!std::isfinite(f)) return f;
    float r = std::round(f);  // half away from zero
    // Ties are redone at half size, which lands on an even number: 2.5 gives 2 * round(1.25) = 2,
    // and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(f - std::trunc(f)) == 0.5f) r = 2.0f * std::round(f * 0.5f);
    return r;
}

int Mathf::roundToInt(float f) {
    return saturateToInt(round(f));
}
float Mathf::floor(float f) {
    return std::floor(f);
}
float Mathf::ceil(float f) {
    return std::ceil(f);
}
int Mathf::floorToInt(float f) {
    return saturateToInt(std::floor(f));
}
int Mathf::ceilToInt(float f) {
    return saturateToInt(std::ceil(f));
}

int Mathf::nextPowerOfTwo(int value) {
    if (value <= 0) return 0;
    if (value > (1 << 30)) return INT_MAX;  // 2^31 does not fit
    // Subtracting 1 first keeps exact powers: 8 becomes 7 and returns to 8. The shifts copy the
    // top bit into the lower ones, so 5 goes 4, 7, 8.
    unsigned v = static_cast<unsigned>(value) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1u);
}

int Mathf::closestPowerOfTwo(int value) {
    if (value <= 0) return 0;
    if (value > (1 << 30)) return 1 << 30;
    int next = nextPowerOfTwo(value);
    int prev = next >> 1;
    // A tie goes up: 6 is 2 away from both 4 and 8 and gives 8.
    return (value - prev < next - value) ? prev : next;
}

bool Mathf::isPowerOfTwo(int value) {
    // A power of two has a single set bit, which the mask clears: 8 & 7 is 0, while 6 & 5 is 4.
    return value > 0 && (value & (value - 1)) == 0;
}

float Mathf::gammaToLinearSpace(float value) {
    // Negative input stays on this linear part, so pow does not see a negative base. Values above
    // 1 are not limited.
    if (value <= 0.04045f) return value / 12.92f;
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float Mathf::linearToGammaSpace(float value) {
    if (value <= 0.0031308f) return value * 12.92f;
    return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

}  // namespace qelt
