/*
 * Checks curve evaluation, key storage and tangent handling of AnimationCurve against values
 * worked out by hand. Most tests build a small curve and hand a list of time and value pairs to
 * one shared helper, which samples the curve and compares within a tolerance. The segment test
 * instead compares two evaluation paths bit for bit. Each test builds its own curves, so the tests
 * can run in any order.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/math/AnimationCurve.h"

namespace qelt {
namespace {

struct Sample {
    float time;
    float value;
};

// The failure is reported from this line for every caller, so the printed time is what identifies
// the bad sample. EXPECT_NEAR does not stop the loop, and later samples are still checked.
void expectSamples(const AnimationCurve& curve, std::initializer_list<Sample> samples) {
    for (const Sample& s : samples) EXPECT_NEAR(curve.evaluate(s.time), s.value, 1e-5f) << "t=" << s.time;
}

TEST(AnimationCurve, LinearDefaultEasing) {
    AnimationCurve c = AnimationCurve::linear(0, 0, 1, 1);
    ASSERT_EQ(c.length(), 2);
    EXPECT_FLOAT_EQ(c[0].outTangent, 1.0f);
    EXPECT_FLOAT_EQ(c[1].inTangent, 1.0f);
    expectSamples(c, {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.9f, 0.9f}, {1.0f, 1.0f}});
    // The slope here is (0 - 10) / (4 - 2) = -5, so time 3.5 gives 10 - 5 * 1.5 = 2.5.
    expectSamples(AnimationCurve::linear(2, 10, 4, 0), {{2.0f, 10.0f}, {3.0f, 5.0f}, {3.5f, 2.5f}});
}

TEST(AnimationCurve, ClampsOutsideKeyRange) {
    AnimationCurve c = AnimationCurve::linear(1, 2, 3, 6);
    expectSamples(c, {{-100.0f, 2.0f}, {0.0f, 2.0f}, {1.0f, 2.0f}, {3.0f, 6.0f}, {7.0f, 6.0f}});
}

TEST(AnimationCurve, EaseInOutIsFlatAtBothEnds) {
    AnimationCurve c = AnimationCurve::easeInOut(0, 0, 1, 1);
    // With zero tangents the Hermite segment is the smoothstep polynomial 3t^2 - 2t^3.
    expectSamples(c, {{0.0f, 0.0f}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1.0f, 1.0f}});
    // 3 * 0.0001 - 2 * 0.000001 = 0.000298, while a straight line would give 0.01 here.
    EXPECT_NEAR(c.evaluate(0.01f), 0.000298f, 1e-5f);
}

TEST(AnimationCurve, HermiteWithTangents) {
    // Over a segment of length 2 the tangents scale by the segment length.
    AnimationCurve c{Keyframe(0, 0, 0, 1), Keyframe(2, 0, -1, 0)};
    // p(t) = h10*dt*m0 + h11*dt*m1 with t = time/2, dt = 2, m0 = 1, m1 = -1.
    auto expected = [](float time) {
        float t = time / 2.0f;
        float h10 = t * t * t - 2 * t * t + t;
        float h11 = t * t * t - t * t;
        return h10 * 2.0f - h11 * 2.0f;
    };
    for (float time : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}) EXPECT_NEAR(c.evaluate(time), expected(time), 1e-6f);
    // At t = 0.5, h10 is 0.125 and h11 is -0.125, so the sum is 0.25 + 0.25 = 0.5.
    EXPECT_NEAR(c.evaluate(1.0f), 0.5f, 1e-6f);
    // Slope at the start equals the out tangent.
    EXPECT_NEAR((c.evaluate(1e-3f) - c.evaluate(0.0f)) / 1e-3f, 1.0f, 1e-2f);
}

TEST(AnimationCurve, MultipleSegmentsUseTheirOwnKeys) {
    AnimationCurve c{Keyframe(0, 0, 0, 0), Keyframe(1, 1, 0, 0), Keyframe(3, -1, 0, 0)};
    // Time 1.5 lies a quarter of the way into the segment from 1 to 3, so the value falls from 1
    // by 0.15625 of the drop of 2, to 0.6875.
    expectSamples(c, {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 0.0f}, {1.5f, 1.0f - 2.0f * 0.15625f}});
}

TEST(AnimationCurve, InfiniteTangentHoldsValue) {
    const float inf = std::numeric_limits<float>::infinity();
    AnimationCurve c{Keyframe(0, 1, 0, inf), Keyframe(1, 5, 0, 0)};
    // The step happens exactly at the next key: 0.999 still holds 1, and 1.0 already gives 5.
    expectSamples(c, {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.999f, 1.0f}, {1.0f, 5.0f}});
}

// Sampling through a kept segment gives the plain evaluation's value to the bit, wherever the
// times go: forward, back, onto keys, before the first and after the last, through a stepped
// segment, and NaN. The first key's own value is kept even where the segment would round it
// (a negative zero).
TEST(AnimationCurve, SegmentSamplingMatchesThePlainSearch) {
    const float inf = std::numeric_limits<float>::infinity();
    AnimationCurve c{Keyframe(0, -0.0f, 0, 2), Keyframe(1, 1, 0, inf), Keyframe(2, 4, 0, 0),
                     Keyframe(3, -1, 1, 1), Keyframe(5, 2, 0, 0)};
    AnimationCurve::Segment segment;
    const float next = std::nextafter(0.0f, 1.0f);
    // The order matters because the segment carries over from one call to the next. The list jumps
    // back across several keys (4.5 to 0.1), and 2.5 is repeated after NaN to show that a NaN time
    // leaves the kept segment usable.
    for (float t : {-1.0f, 0.0f, next, 0.0f, 0.25f, 0.5f, 1.0f,
                    1.5f,  2.0f, 2.9f, 3.0f, 4.5f,  0.1f, 0.0f,
                    4.9f,  5.0f, 6.0f, inf,  -inf,  2.5f, std::numeric_limits<float>::quiet_NaN(),
                    2.5f}) {
        const float plain = c.evaluate(t);
        const float kept = c.evaluate(t, segment);
        // Bits are compared because float equality treats -0 and +0 as equal and a NaN as unequal
        // to itself.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(kept), std::bit_cast<std::uint32_t>(plain)) << "t=" << t;
    }
    AnimationCurve empty, single{Keyframe(3, 7)};
    AnimationCurve::Segment a, b;
    for (float t : {-1.0f, 3.0f, 4.0f}) {
        EXPECT_EQ(empty.evaluate(t, a), 0.0f);
        EXPECT_EQ(single.evaluate(t, b), 7.0f);
    }
}

TEST(AnimationCurve, EdgeCasesOfKeyCounts) {
    AnimationCurve empty;
    EXPECT_EQ(empty.evaluate(0.5f), 0.0f);
    AnimationCurve single{Keyframe(3, 7)};
    expectSamples(single, {{-1.0f, 7.0f}, {3.0f, 7.0f}, {10.0f, 7.0f}});
    // Two keys at the same time cannot coexist, so a linear curve of zero duration ends up with
    // one key.
    EXPECT_EQ(AnimationCurve::linear(1, 4, 1, 9).length(), 1);
    expectSamples(AnimationCurve::constant(0, 1, 3.0f), {{0.5f, 3.0f}});
}

TEST(AnimationCurve, KeysStaySortedAndUnique) {
    AnimationCurve c{Keyframe(2, 20), Keyframe(0, 0), Keyframe(1, 10), Keyframe(1, 99),
                     Keyframe(std::numeric_limits<float>::quiet_NaN(), 5)};
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c[0].time, 0.0f);
    // Of the two keys given for time 1, the first one listed is kept (10, not 99). The NaN key is
    // dropped, which leaves three.
    EXPECT_EQ(c[1].value, 10.0f);
    EXPECT_EQ(c[2].time, 2.0f);
    EXPECT_EQ(c.addKey(0.5f, 5.0f), 1);
    EXPECT_EQ(c.addKey(0.5f, 6.0f), -1);
    EXPECT_EQ(c.length(), 4);
    // The key at 0.5 moves past the keys at 1 and 2, so the returned index is its new place, 3,
    // not the old one.
    EXPECT_EQ(c.moveKey(1, Keyframe(5, 50)), 3);
    EXPECT_EQ(c[3].value, 50.0f);
    EXPECT_EQ(c.moveKey(3, Keyframe(0, 1)), 3);  // time taken: unchanged
    EXPECT_EQ(c[3].value, 50.0f);
    c.removeKey(0);
    EXPECT_EQ(c[0].time, 1.0f);
    // Three keys remain after the removal, so index 3 is one past the end.
    EXPECT_THROW(c.removeKey(3), std::out_of_range);
    EXPECT_THROW(c[-1], std::out_of_range);
}

TEST(AnimationCurve, SmoothTangents) {
    AnimationCurve c{Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 4)};
    c.smoothTangents(1, 0.0f);
    // With weight 0 the tangent is the mean of the neighbouring slopes: (1 + 3) / 2 = 2.
    EXPECT_FLOAT_EQ(c[1].inTangent, 2.0f);
    EXPECT_FLOAT_EQ(c[1].outTangent, 2.0f);
    c.smoothTangents(0, 1.0f);
    EXPECT_FLOAT_EQ(c[0].outTangent, 0.0f);
    c.smoothTangents(2, 0.0f);
    // The last key has a segment on its left only, so its slope (4 - 1) / (2 - 1) = 3 is used in
    // full.
    EXPECT_FLOAT_EQ(c[2].inTangent, 3.0f);
}

}  // namespace
}  // namespace qelt
