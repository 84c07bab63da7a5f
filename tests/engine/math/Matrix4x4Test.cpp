/*
 * Tests the 4x4 matrix from storage layout up to projections, object placement and plane
 * transforms. Expected values come from hand-worked numbers, from a plain triple loop, or from
 * identities such as inverse times matrix and recomposing a decomposed transform. One helper
 * builds a singular matrix of distinct values that serves both the layout checks and the failure
 * paths. Vectors are columns here, so in a product the right-hand matrix acts first.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "tests/engine/math/MathTestUtil.h"

namespace qelt {
namespace {

using qelt::testing::near3;
using qelt::testing::near4;
using qelt::testing::nearMatrix;
using qelt::testing::sameRotation;

// Fills 1 to 16 row by row, so a mixed-up row and column shows as a wrong number. Its rows rise in
// equal steps and are therefore linearly dependent, which makes the determinant 0. Its last row is
// 13 to 16, so it is no translate-rotate-scale matrix either. Later tests depend on both
// properties.
Matrix4x4 sample() {
    Matrix4x4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = static_cast<float>(r * 4 + c + 1);
    return m;
}

TEST(Matrix4x4, ColumnMajorStorageAndAccess) {
    Matrix4x4 m = sample();
    EXPECT_EQ(m.m00, 1.0f);
    EXPECT_EQ(m.m01, 2.0f);
    EXPECT_EQ(m.m10, 5.0f);
    EXPECT_EQ(m.m32, 15.0f);
    // Storage index walks down the first column first.
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[1], 5.0f);
    // Index = column * 4 + row, so 4 is the top of the second column.
    EXPECT_EQ(m[4], 2.0f);
    EXPECT_EQ(m.toArray()[3], 13.0f);
    EXPECT_EQ(Matrix4x4::fromArray(m.toArray()), m);
    EXPECT_TRUE(near4(m.getColumn(1), {2.0f, 6.0f, 10.0f, 14.0f}));
    EXPECT_TRUE(near4(m.getRow(1), {5.0f, 6.0f, 7.0f, 8.0f}));
    m.setColumn(0, {-1.0f, -2.0f, -3.0f, -4.0f});
    EXPECT_EQ(m.m20, -3.0f);
    // Row 3 crosses column 0, so this also replaces the -4 set just before.
    m.setRow(3, {9.0f, 8.0f, 7.0f, 6.0f});
    EXPECT_EQ(m.m31, 8.0f);
    EXPECT_THROW(m(4, 0), std::out_of_range);
    EXPECT_THROW(m(0, -1), std::out_of_range);
    EXPECT_THROW(m[16], std::out_of_range);
    EXPECT_THROW(m.getColumn(4), std::out_of_range);
    EXPECT_TRUE(Matrix4x4::identity.isIdentity());
    EXPECT_FALSE(sample().isIdentity());
}

TEST(Matrix4x4, MultiplyTransposeDeterminant) {
    Matrix4x4 a = sample();
    Matrix4x4 b = Matrix4x4::trs({1, 2, 3}, Quaternion::euler(10, 20, 30), {2, 2, 2});
    Matrix4x4 p = a * b;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float expected = 0.0f;
            // Reference product straight from the definition, independent of operator*.
            for (int k = 0; k < 4; ++k) expected += a(r, k) * b(k, c);
            EXPECT_NEAR(p(r, c), expected, 1e-4f);
        }
    EXPECT_EQ(a * Matrix4x4::identity, a);
    EXPECT_EQ(a.transpose()(1, 2), a(2, 1));
    EXPECT_EQ(a.transpose().transpose(), a);
    EXPECT_FLOAT_EQ(a.determinant(), 0.0f);
    // Rotation and translation leave the determinant unchanged, so it is the product of the
    // scales: 2 * 2 * 2.
    EXPECT_NEAR(b.determinant(), 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Matrix4x4::scale({2, 3, 4}).determinant(), 24.0f);
    // Widening a Vector3 sets w to 0, so the 1 that the product carries in w is added back by
    // hand.
    EXPECT_TRUE(
        near4(b * Vector4(1, 0, 0, 1), Vector4(b.multiplyPoint(Vector3::right)) + Vector4(0, 0, 0, 1)));
}

TEST(Matrix4x4, InverseTimesMatrixIsIdentity) {
    // Beyond the identity, the cases cover uneven scale, a mirrored axis, both projection kinds
    // and a look-at matrix.
    const Matrix4x4 cases[] = {
        Matrix4x4::identity,
        Matrix4x4::trs({1, -2, 3}, Quaternion::euler(30, 60, 90), {1, 2, 3}),
        Matrix4x4::trs({0, 0, 10}, Quaternion::euler(-45, 10, 0), {-1, 1, 0.5f}),
        Matrix4x4::perspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f),
        Matrix4x4::ortho(-4, 4, -3, 3, 0.1f, 100.0f),
        Matrix4x4::lookAt({1, 2, 3}, {4, 0, -2}, Vector3::up),
    };
    for (const Matrix4x4& m : cases) {
        EXPECT_TRUE(nearMatrix(m.inverse() * m, Matrix4x4::identity, 1e-3f)) << m.toString();
        // The second check uses the static form and the other multiplication order, since an
        // inverse must work from both sides.
        EXPECT_TRUE(nearMatrix(m * Matrix4x4::inverse(m), Matrix4x4::identity, 1e-3f)) << m.toString();
    }
    // A singular matrix has no inverse; the zero matrix signals that, so callers can test for it.
    EXPECT_EQ(sample().inverse(), Matrix4x4::zero);
}

TEST(Matrix4x4, TrsDecomposition) {
    struct Case {
        Vector3 pos;
        Vector3 euler;
        Vector3 scale;
    };
    // The last case mirrors one axis. The same matrix could be written with the minus on y or z
    // and another rotation, so this pins the sign to x; otherwise neither scale nor rotation would
    // come back as given.
    const Case cases[] = {
        {{1, 2, 3}, {10, 20, 30}, {1, 1, 1}},
        {{-5, 0, 7}, {80, 200, 300}, {2, 3, 4}},
        {{0, 0, 0}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
        {{3, 3, 3}, {45, 45, 0}, {-2, 1, 1}},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::euler(c.euler);
        Matrix4x4 m = Matrix4x4::trs(c.pos, q, c.scale);
        EXPECT_TRUE(near3(m.position(), c.pos));
        EXPECT_TRUE(near3(m.lossyScale(), c.scale)) << m.lossyScale().toString(4);
        EXPECT_TRUE(sameRotation(m.rotation(), q)) << c.euler.toString();
        EXPECT_TRUE(m.validTRS());
        EXPECT_TRUE(nearMatrix(Matrix4x4::trs(m.position(), m.rotation(), m.lossyScale()), m));
        // Read right to left: scale first, then rotate, then translate.
        EXPECT_TRUE(
            nearMatrix(m, Matrix4x4::translate(c.pos) * Matrix4x4::rotate(q) * Matrix4x4::scale(c.scale)));
        Vector3 p{0.3f, -1.0f, 2.0f};
        EXPECT_TRUE(near3(m.multiplyPoint3x4(p), c.pos + q * Vector3::scale(c.scale, p)));
        // Directions ignore the translation, so c.pos is absent here.
        EXPECT_TRUE(near3(m.multiplyVector(p), q * Vector3::scale(c.scale, p)));
        // The last row is 0, 0, 0, 1, so w stays 1 and the divide in multiplyPoint changes
        // nothing.
        EXPECT_TRUE(near3(m.multiplyPoint(p), m.multiplyPoint3x4(p)));
    }
    EXPECT_FALSE(sample().validTRS());
}

TEST(Matrix4x4, PerspectiveKnownValues) {
    Matrix4x4 p = Matrix4x4::perspective(90.0f, 2.0f, 1.0f, 101.0f);
    // Just five elements are set below, so the comparison relies on a default-constructed matrix
    // being all zeros.
    Matrix4x4 expected;
    // With a 90 degree vertical field of view the cotangent of the half angle is 1, which gives
    // m11; m00 is that divided by the aspect of 2.
    expected.m00 = 0.5f;
    expected.m11 = 1.0f;
    expected.m22 = -102.0f / 100.0f;
    expected.m23 = -2.0f * 101.0f / 100.0f;
    expected.m32 = -1.0f;
    EXPECT_TRUE(nearMatrix(p, expected, 1e-5f));
    // Camera looks down -z: the near plane maps to -1, the far plane to +1.
    struct Case {
        Vector3 view;
        Vector3 clip;
    };
    // Last row: w is -z = 2, x is 0.5 * -4 / 2 = -1, and z is (-1.02 * -2 - 2.02) / 2 = 0.01.
    // Depth is not linear: a point one unit past the near plane is already halfway to 1.
    const Case cases[] = {{{0, 0, -1}, {0, 0, -1}},
                          {{0, 0, -101}, {0, 0, 1}},
                          {{2, 1, -1}, {1, 1, -1}},
                          {{-4, -2, -2}, {-1, -1, 0.01f}}};
    for (const Case& c : cases)
        EXPECT_TRUE(near3(p.multiplyPoint(c.view), c.clip, 1e-4f)) << c.view.toString();
}

TEST(Matrix4x4, OrthoAndFrustumKnownValues) {
    // The box is 8 wide, 4 high and 10 deep, so the scales are 2/8, 2/4 and -2/10. The offsets are
    // minus the sum of opposite bounds over the size, for example -(6 - 2) / 8 = -0.5.
    Matrix4x4 o = Matrix4x4::ortho(-2, 6, -1, 3, 1, 11);
    EXPECT_FLOAT_EQ(o.m00, 0.25f);
    EXPECT_FLOAT_EQ(o.m11, 0.5f);
    EXPECT_FLOAT_EQ(o.m22, -0.2f);
    EXPECT_FLOAT_EQ(o.m03, -0.5f);
    EXPECT_FLOAT_EQ(o.m13, -0.5f);
    EXPECT_FLOAT_EQ(o.m23, -1.2f);
    EXPECT_FLOAT_EQ(o.m33, 1.0f);
    EXPECT_TRUE(near3(o.multiplyPoint({-2, -1, -1}), {-1, -1, -1}));
    EXPECT_TRUE(near3(o.multiplyPoint({6, 3, -11}), {1, 1, 1}));
    // Bounds of 1 at a near distance of 1 mean a 45 degree half angle, the same as a 90 degree
    // field of view with aspect 1.
    Matrix4x4 f = Matrix4x4::frustum(-1, 1, -1, 1, 1, 101);
    EXPECT_TRUE(nearMatrix(f, Matrix4x4::perspective(90.0f, 1.0f, 1.0f, 101.0f), 1e-5f));
}

TEST(Matrix4x4, LookAtPlacesObjectFacingTarget) {
    // The object already faces +z, so no rotation is needed and its position appears unchanged. A
    // view matrix would hold +5 instead.
    Matrix4x4 m = Matrix4x4::lookAt({0, 0, -5}, {0, 0, 5}, Vector3::up);
    EXPECT_TRUE(nearMatrix(m, Matrix4x4::translate({0, 0, -5})));
    Matrix4x4 side = Matrix4x4::lookAt({1, 1, 1}, {5, 1, 1}, Vector3::up);
    EXPECT_TRUE(near3(side.multiplyVector(Vector3::forward), Vector3::right));
    EXPECT_TRUE(near3(side.multiplyPoint3x4(Vector3::forward), {2, 1, 1}));
}

TEST(Matrix4x4, TransformPlane) {
    Plane ground(Vector3::up, Vector3::zero);
    // The scale leaves the plane through the origin in place, and the translation lifts it to y =
    // 3.
    Matrix4x4 m = Matrix4x4::trs({0, 3, 0}, Quaternion::identity, {2, 2, 2});
    Plane moved = m.transformPlane(ground);
    EXPECT_TRUE(near3(moved.normal, Vector3::up));
    EXPECT_NEAR(moved.getDistanceToPoint({5, 3, 5}), 0.0f, 1e-5f);
    // The normal must stay unit length despite the scale of 2, or this distance of 4 - 3 would not
    // come out as 1.
    EXPECT_NEAR(moved.getDistanceToPoint({0, 4, 0}), 1.0f, 1e-5f);
}

TEST(Matrix4x4, Text) {
    // Tabs separate the columns, and every row ends in a newline, the last one included.
    EXPECT_EQ(Matrix4x4::identity.toString(),
              "1.00000\t0.00000\t0.00000\t0.00000\n0.00000\t1.00000\t0.00000\t0.00000\n"
              "0.00000\t0.00000\t1.00000\t0.00000\n0.00000\t0.00000\t0.00000\t1.00000\n");
}

}  // namespace
}  // namespace qelt
