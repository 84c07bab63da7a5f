/*
 * Gathers scalar maths as static functions that need no Mathf object. The trigonometric functions
 * take or return radians, while deltaAngle, lerpAngle and moveTowardsAngle work in degrees.
 * smoothDamp is the one function whose result carries over to the next call, and the caller holds
 * that value.
 */
#pragma once

#include <cstdint>
#include <limits>

namespace qelt {

// Scalar helpers with the engine's rounding, angle and approximate-equality conventions.
struct Mathf {
    static constexpr float PI = 3.14159265358979f;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
    // Multiply degrees by this to get radians: 180 becomes PI.
    static constexpr float Deg2Rad = PI * 2.0f / 360.0f;
    static constexpr float Rad2Deg = 1.0f / Deg2Rad;
    // Smallest normal float, used as the absolute floor of approximately().
    static constexpr float Epsilon = 1.17549435e-38f;

    // The tolerance is relative, so values near 1000 may differ by about 0.001.
    static bool approximately(float a, float b);

    static float abs(float f);
    static float min(float a, float b);
    static float max(float a, float b);
    static float sqrt(float f);
    static float pow(float f, float p);
    static float sin(float f);
    static float cos(float f);
    static float tan(float f);
    static float asin(float f);
    static float acos(float f);
    static float atan(float f);
    static float atan2(float y, float x);
    static float exp(float f);
    static float log(float f);
    static float log10(float f);

    static float lerp(float a, float b, float t);
    // A t outside 0..1 extrapolates: 0 to 10 at 1.5 gives 15.
    static float lerpUnclamped(float a, float b, float t);
    static float inverseLerp(float a, float b, float value);
    static float clamp(float value, float min, float max);
    static int clamp(int value, int min, int max);
    static float clamp01(float value);
    // Also wraps negative t into the range from 0 to length.
    static float repeat(float t, float length);
    static float pingPong(float t, float length);
    // Signed shortest turn, above -180 and at most 180.
    static float deltaAngle(float current, float target);
    static float lerpAngle(float a, float b, float t);
    static float moveTowards(float current, float target, float maxDelta);
    static float moveTowardsAngle(float current, float target, float maxDelta);
    static float smoothStep(float from, float to, float t);
    // currentVelocity is read and rewritten by the call, so keep one variable for each smoothed
    // value and pass it back in the next step.
    static float smoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime);
    static float sign(float f);

    // Round half to even: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
    static float round(float f);
    // The int conversions stop at INT_MIN or INT_MAX when the value does not fit.
    static int roundToInt(float f);
    static float floor(float f);
    static float ceil(float f);
    static int floorToInt(float f);
    static int ceilToInt(float f);

    static int nextPowerOfTwo(int value);
    // Ties go to the larger power; zero and negative input give 0.
    static int closestPowerOfTwo(int value);
    static bool isPowerOfTwo(int value);

    static float gammaToLinearSpace(float value);
    static float linearToGammaSpace(float value);
};

}  // namespace qelt
