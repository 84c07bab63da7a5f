/*
 * Tests quaternion rotations: building them from Euler angles, axes and directions, reading them
 * back, composing and blending. Results are judged mostly by what they do to a vector or by
 * sameRotation, since q and -q turn vectors alike but differ as values. Plain EXPECT_EQ goes
 * through the class's own approximate operator==, which does tell those two apart. Angles are in
 * degrees, and in a product the right-hand factor acts first.
 */
#include <gtest/gtest.h>

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "tests/engine/math/MathTestUtil.h"

namespace qelt {
namespace {

using qelt::testing::near3;
using qelt::testing::sameRotation;

TEST(Quaternion, EulerRotatesInLeftHandedFrame) {
    struct Case {
        Vector3 euler;
        Vector3 in;
        Vector3 out;
    };
    // Single-axis rows fix the sign of each turn, for example +90 about x tips forward down. Rows
    // with two or three angles fix the order, because another order would end on a different axis.
    const Case cases[] = {
        {{90, 0, 0}, Vector3::forward, Vector3::down},
        {{0, 90, 0}, Vector3::forward, Vector3::right},
        {{0, 0, 90}, Vector3::right, Vector3::up},
        {{0, 90, 0}, Vector3::right, Vector3::back},
        {{-90, 0, 0}, Vector3::forward, Vector3::up},
        {{0, 180, 0}, Vector3::forward, Vector3::back},
        // Z, then X, then Y: right -> up (z 90) -> forward (x 90) -> right (y 90).
        {{90, 90, 90}, Vector3::right, Vector3::right},
        {{90, 90, 0}, Vector3::forward, Vector3::down},
        {{0, 90, 90}, Vector3::right, Vector3::up},
        {{90, 0, 90}, Vector3::right, Vector3::forward},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near3(Quaternion::euler(c.euler) * c.in, c.out)) << c.euler.toString();
    }
}

TEST(Quaternion, EulerOrderIsZThenXThenY) {
    // Three different nonzero angles, so swapping any two factors changes the result.
    Vector3 e{30.0f, 45.0f, 60.0f};
    Quaternion composed = Quaternion::angleAxis(e.y, Vector3::up) *
                          Quaternion::angleAxis(e.x, Vector3::right) *
                          Quaternion::angleAxis(e.z, Vector3::forward);
    EXPECT_TRUE(sameRotation(Quaternion::euler(e), composed));
}

TEST(Quaternion, EulerAnglesRoundTrip) {
    struct Case {
        Vector3 in;
        Vector3 out;
    };
    // Angles come back wrapped into 0 to 360, so -10 returns as 350 and 390 as 30. Every x here
    // lies strictly between -90 and 90, where the angles are unique up to full turns and can be
    // compared directly.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},     {{10, 20, 30}, {10, 20, 30}},       {{-10, 0, 0}, {350, 0, 0}},
        {{0, -90, 0}, {0, 270, 0}}, {{45, 200, 300}, {45, 200, 300}},   {{80, 10, 350}, {80, 10, 350}},
        {{0, 0, 390}, {0, 0, 30}},  {{-45, -45, -45}, {315, 315, 315}},
    };
    for (const Case& c : cases) {
        Vector3 got = Quaternion::euler(c.in).eulerAngles();
        EXPECT_TRUE(near3(got, c.out, 2e-3f)) << c.in.toString();
        EXPECT_GE(got.x, 0.0f);
        EXPECT_LT(got.x, 360.0f);
    }
}

TEST(Quaternion, EulerAnglesRepresentTheSameRotationAtGimbalLock) {
    // At x = 90 or -90 (270 is the same), y and z turn about one line and just their combination
    // is fixed. Past 90 another triple describes the same rotation: {120, 30, 40} equals {60, 210,
    // 220}. So the rotation is compared, not the angles.
    const Vector3 inputs[] = {{90, 30, 40}, {-90, 10, 70}, {270, 0, 15}, {120, 30, 40}, {179, 1, 2}};
    for (const Vector3& in : inputs) {
        Quaternion q = Quaternion::euler(in);
        Vector3 e = q.eulerAngles();
        EXPECT_TRUE(sameRotation(Quaternion::euler(e), q)) << in.toString() << " -> " << e.toString(4);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
        }
    }
}

TEST(Quaternion, AngleAxisAndToAngleAxis) {
    // The axis has length 5 on purpose: it must be normalized, and toAngleAxis below must return
    // it with unit length.
    Quaternion q = Quaternion::angleAxis(90.0f, Vector3::up * 5.0f);
    EXPECT_TRUE(near3(q * Vector3::forward, Vector3::right));
    float angle = 0.0f;
    Vector3 axis;
    q.toAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 90.0f, 1e-3f);
    EXPECT_TRUE(near3(axis, Vector3::up));
    // A zero axis gives no direction to turn about, so no rotation is expected.
    EXPECT_EQ(Quaternion::angleAxis(90.0f, Vector3::zero), Quaternion::identity);
}

TEST(Quaternion, LookRotation) {
    struct Case {
        Vector3 forward;
        Vector3 up;
    };
    // Forward is not always unit length, and up need not be perpendicular to it. In the last row
    // they are parallel, which leaves the roll undefined.
    const Case cases[] = {{Vector3::right, Vector3::up}, {{1, 1, 1}, Vector3::up},
                          {Vector3::back, Vector3::up},  {{0, -1, 0.001f}, Vector3::up},
                          {Vector3::forward, {1, 1, 0}}, {Vector3::up, Vector3::up}};
    for (const Case& c : cases) {
        Quaternion q = Quaternion::lookRotation(c.forward, c.up);
        EXPECT_TRUE(near3(q * Vector3::forward, c.forward.normalized(), 1e-3f)) << c.forward.toString();
        Vector3 up = q * Vector3::up;
        // Up cross forward is right in this left-handed frame. It vanishes when the two are
        // parallel, and then just the forward direction can be checked.
        Vector3 right = Vector3::cross(c.up, c.forward);
        if (right.sqrMagnitude() > 1e-6f) {
            // The resulting up is tilted to stay perpendicular to forward, so it need not equal
            // c.up, only lean to the same side.
            EXPECT_GE(Vector3::dot(up, c.up), 0.0f) << c.forward.toString();
            EXPECT_NEAR(Vector3::dot(q * Vector3::right, right.normalized()), 1.0f, 1e-3f);
        }
    }
    EXPECT_EQ(Quaternion::lookRotation(Vector3::zero), Quaternion::identity);
    EXPECT_TRUE(sameRotation(Quaternion::lookRotation(Vector3::right), Quaternion::euler(0, 90, 0)));
}

TEST(Quaternion, FromToRotation) {
    struct Case {
        Vector3 from;
        Vector3 to;
    };
    // Opposite vectors have a zero cross product and thus no unique axis; a half turn about any
    // perpendicular will do, so the test checks where the vector lands. Lengths differ too, hence
    // the normalizing in the check.
    const Case cases[] = {{Vector3::forward, Vector3::right}, {{1, 2, 3}, {-3, 1, 0}},
                          {Vector3::up, Vector3::up},         {Vector3::up, Vector3::down},
                          {Vector3::right, Vector3::left},    {{1, 1, 0}, {-1, -1, 0}}};
    for (const Case& c : cases) {
        Quaternion q = Quaternion::fromToRotation(c.from, c.to);
        EXPECT_TRUE(near3(q * c.from.normalized(), c.to.normalized()))
            << c.from.toString() << c.to.toString();
    }
}

TEST(Quaternion, InverseCompositionAndEquality) {
    Quaternion q = Quaternion::euler(10, 20, 30);
    EXPECT_EQ(q * Quaternion::inverse(q), Quaternion::identity);
    Vector3 p{1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(near3(Quaternion::inverse(q) * (q * p), p));
    Quaternion a = Quaternion::euler(0, 90, 0);
    Quaternion b = Quaternion::euler(90, 0, 0);
    // b applies first.
    EXPECT_TRUE(near3((a * b) * Vector3::forward, a * (b * Vector3::forward)));
    // b tips forward to down, and the turn about y leaves down alone. In the reverse order a gives
    // right first, which the turn about x leaves alone.
    EXPECT_TRUE(near3((a * b) * Vector3::forward, Vector3::down));
    EXPECT_TRUE(near3((b * a) * Vector3::forward, Vector3::right));
    // Approximate equality by dot, so the negated quaternion is not equal though it is the same rotation.
    Quaternion n{-q.x, -q.y, -q.z, -q.w};
    EXPECT_NE(q, n);
    // A change of 0.05 degrees moves the dot about 1e-7 away from 1 and counts as equal; the full
    // degree below moves it about 4e-5 and does not.
    EXPECT_EQ(q, Quaternion::euler(10, 20, 30.05f));
    EXPECT_NE(q, Quaternion::euler(10, 20, 31.0f));
}

TEST(Quaternion, AngleDotNormalize) {
    EXPECT_NEAR(Quaternion::angle(Quaternion::identity, Quaternion::euler(0, 90, 0)), 90.0f, 1e-3f);
    // The short way across zero is 20 degrees, not 340.
    EXPECT_NEAR(Quaternion::angle(Quaternion::euler(0, 10, 0), Quaternion::euler(0, 350, 0)), 20.0f, 1e-3f);
    EXPECT_EQ(Quaternion::angle(Quaternion::identity, Quaternion::identity), 0.0f);
    EXPECT_FLOAT_EQ(Quaternion::dot(Quaternion::identity, Quaternion::identity), 1.0f);
    Quaternion q{0.0f, 2.0f, 0.0f, 2.0f};
    EXPECT_TRUE(sameRotation(q.normalized(), Quaternion::euler(0, 90, 0)));
    // A zero quaternion has no length to divide by and falls back to identity.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity);
}

TEST(Quaternion, SlerpLerpAndRotateTowards) {
    Quaternion a = Quaternion::identity;
    Quaternion b = Quaternion::euler(0, 90, 0);
    EXPECT_TRUE(sameRotation(Quaternion::slerp(a, b, 0.5f), Quaternion::euler(0, 45, 0)));
    EXPECT_TRUE(sameRotation(Quaternion::slerp(a, b, 2.0f), b));
    // Without clamping, t = 2 carries on past b to twice the 90 degree turn.
    EXPECT_TRUE(sameRotation(Quaternion::slerpUnclamped(a, b, 2.0f), Quaternion::euler(0, 180, 0)));
    // Lerp matches slerp at the midpoint by symmetry; at most other values of t the two angles
    // would differ slightly.
    EXPECT_TRUE(sameRotation(Quaternion::lerp(a, b, 0.5f), Quaternion::euler(0, 45, 0)));
    // Short way round even when the second operand sits in the other hemisphere.
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    // Without flipping one operand the blend would go the long way, 270 degrees backwards, and
    // land at -135 instead of 45.
    EXPECT_TRUE(sameRotation(Quaternion::slerp(a, negB, 0.5f), Quaternion::euler(0, 45, 0)));
    EXPECT_TRUE(sameRotation(Quaternion::lerp(a, negB, 0.5f), Quaternion::euler(0, 45, 0)));
    EXPECT_TRUE(sameRotation(Quaternion::rotateTowards(a, b, 30.0f), Quaternion::euler(0, 30, 0)));
    // The limit exceeds the 90 degrees left, so the result stops at b and does not overshoot.
    EXPECT_TRUE(sameRotation(Quaternion::rotateTowards(a, b, 300.0f), b));
}

TEST(Quaternion, Text) {
    // Components print as x, y, z, w, with one decimal by default.
    EXPECT_EQ(Quaternion::identity.toString(), "(0.0, 0.0, 0.0, 1.0)");
}

}  // namespace
}  // namespace qelt
