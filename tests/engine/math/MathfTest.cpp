/*
 * Checks scalar helpers for rounding, comparison, interpolation, angles, powers of two and gamma
 * against fixed expected values. Most tests either loop over a local table of cases and stream the
 * input, so a failure names its row, or assert single calls directly. Results that must match
 * exactly use EXPECT_EQ, computed floats use EXPECT_FLOAT_EQ, and the gamma curves get an explicit
 * tolerance. The tests share no state and can run in any order.
 */
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/math/Mathf.h"

namespace qelt {
namespace {

TEST(Mathf, RoundsHalfToEven) {
    struct Case {
        float in;
        float out;
    };
    // Halves are exact in binary, so these are true ties and go to the even neighbour: 2.5 to 2,
    // but 3.5 to 4. The -0.0f row compares equal to 0.0f, so the sign of zero is not checked.
    const Case cases[] = {{2.5f, 2.0f}, {3.5f, 4.0f}, {-2.5f, -2.0f}, {-3.5f, -4.0f}, {0.5f, 0.0f},
                          {1.5f, 2.0f}, {2.4f, 2.0f}, {2.6f, 3.0f},   {-0.4f, -0.0f}, {7.0f, 7.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::round(c.in), c.out) << c.in;
        EXPECT_EQ(Mathf::roundToInt(c.in), static_cast<int>(c.out)) << c.in;
    }
}

TEST(Mathf, IntegerConversionsSaturate) {
    EXPECT_EQ(Mathf::floorToInt(-1.5f), -2);
    EXPECT_EQ(Mathf::ceilToInt(-1.5f), -1);
    EXPECT_EQ(Mathf::floorToInt(1.5f), 1);
    EXPECT_EQ(Mathf::ceilToInt(1.2f), 2);
    // 1e20 does not fit in an int, and a bare cast of it would be undefined behaviour, so the
    // result has to be limited before the conversion.
    EXPECT_EQ(Mathf::roundToInt(1e20f), INT_MAX);
    EXPECT_EQ(Mathf::roundToInt(-1e20f), INT_MIN);
    // NaN has no nearest integer; the expected result is the lower limit.
    EXPECT_EQ(Mathf::floorToInt(NAN), INT_MIN);
}

TEST(Mathf, Approximately) {
    struct Case {
        float a;
        float b;
        bool equal;
    };
    // The tolerance grows with the operands: a gap of 0.0005 is equal at 1000, while 0.00001 is
    // already too much at 1. Near zero a tiny absolute floor takes over, somewhere between 1e-38
    // and 1e-37.
    const Case cases[] = {
        {1.0f, 1.0f, true},          {1.0f, 1.0000001f, true}, {1.0f, 1.00001f, false},
        {1000.0f, 1000.0005f, true}, {0.0f, 0.0f, true},       {0.0f, 1e-37f, false},
        {0.0f, 1e-38f, true},        {-1.0f, 1.0f, false},     {1e10f, 1.00000005e10f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Mathf::approximately(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(Mathf, InterpolationAndClamping) {
    EXPECT_FLOAT_EQ(Mathf::lerp(0.0f, 10.0f, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(Mathf::lerp(0.0f, 10.0f, 2.0f), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::lerpUnclamped(0.0f, 10.0f, 2.0f), 20.0f);
    EXPECT_FLOAT_EQ(Mathf::inverseLerp(10.0f, 20.0f, 15.0f), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::inverseLerp(10.0f, 20.0f, 30.0f), 1.0f);
    // An empty range would divide zero by zero; 0 is expected instead of NaN.
    EXPECT_FLOAT_EQ(Mathf::inverseLerp(5.0f, 5.0f, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(Mathf::clamp(-5, 0, 3), 0);
    EXPECT_FLOAT_EQ(Mathf::clamp01(-0.5f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::smoothStep(0.0f, 1.0f, 0.5f), 0.5f);
    // 3t^2 - 2t^3 at t = 0.25 is 0.1875 - 0.03125 = 0.15625.
    EXPECT_FLOAT_EQ(Mathf::smoothStep(0.0f, 1.0f, 0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(Mathf::moveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(Mathf::moveTowards(0.0f, 2.0f, 3.0f), 2.0f);
    // The step is a magnitude, so a positive 3 also moves downwards.
    EXPECT_FLOAT_EQ(Mathf::moveTowards(0.0f, -10.0f, 3.0f), -3.0f);
    // Zero counts as positive, so sign has no zero result here.
    EXPECT_EQ(Mathf::sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::sign(-0.1f), -1.0f);
}

TEST(Mathf, RepeatPingPongAndAngles) {
    EXPECT_FLOAT_EQ(Mathf::repeat(7.0f, 3.0f), 1.0f);
    // Wraps into the range from 0 to the length; std::fmod would keep the sign and give -1.
    EXPECT_FLOAT_EQ(Mathf::repeat(-1.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(Mathf::pingPong(1.0f, 3.0f), 1.0f);
    // The wave has period 6: it climbs to 3 and falls back, so 4 is one past the peak and gives 2,
    // and 7 is one into the next period and gives 1.
    EXPECT_FLOAT_EQ(Mathf::pingPong(4.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(Mathf::pingPong(7.0f, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(Mathf::deltaAngle(1080.0f, 90.0f), 90.0f);
    EXPECT_FLOAT_EQ(Mathf::deltaAngle(10.0f, 350.0f), -20.0f);
    EXPECT_FLOAT_EQ(Mathf::deltaAngle(350.0f, 10.0f), 20.0f);
    // Takes the short way, 20 degrees up from 350, and does not wrap the result: halfway is 360,
    // not 0.
    EXPECT_FLOAT_EQ(Mathf::lerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
    EXPECT_FLOAT_EQ(Mathf::moveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f);
}

TEST(Mathf, PowersOfTwo) {
    struct Case {
        int in;
        int next;
        int closest;
        bool isPow;
    };
    // A tie goes up: 6 is 2 away from both 4 and 8 and gives 8, while 5 is nearer to 4. Zero and
    // negatives give 0. Above 1 << 30 the next power would be 2^31, which an int cannot hold, so
    // INT_MAX is expected.
    const Case cases[] = {{0, 0, 0, false},
                          {1, 1, 1, true},
                          {2, 2, 2, true},
                          {3, 4, 4, false},
                          {5, 8, 4, false},
                          {6, 8, 8, false},
                          {7, 8, 8, false},
                          {64, 64, 64, true},
                          {100, 128, 128, false},
                          {-4, 0, 0, false},
                          {(1 << 30) + 1, INT_MAX, 1 << 30, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::nextPowerOfTwo(c.in), c.next) << c.in;
        EXPECT_EQ(Mathf::closestPowerOfTwo(c.in), c.closest) << c.in;
        EXPECT_EQ(Mathf::isPowerOfTwo(c.in), c.isPow) << c.in;
    }
}

TEST(Mathf, GammaConversions) {
    struct Case {
        float gamma;
        float linear;
    };
    // The pair 0.04045 and 0.0031308 sits where the sRGB curve changes from its linear part
    // (divide by 12.92) to its power part, so 0.02 tests the linear branch and 0.5 the power
    // branch.
    const Case cases[] = {
        {0.0f, 0.0f},      {1.0f, 1.0f}, {0.5f, 0.21404114f}, {0.04045f, 0.0031308f}, {0.02f, 0.02f / 12.92f},
        {0.8f, 0.6038273f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Mathf::gammaToLinearSpace(c.gamma), c.linear, 1e-5f) << c.gamma;
        EXPECT_NEAR(Mathf::linearToGammaSpace(c.linear), c.gamma, 1e-5f) << c.linear;
    }
}

}  // namespace
}  // namespace qelt
