/*
 * Tests the float and integer vectors of two to four components: arithmetic, lengths,
 * interpolation, angles, conversions, indexing and text. Float results are mostly checked through
 * near3 or EXPECT_FLOAT_EQ, because operator== on Vector3 has a tolerance of its own, which gets a
 * separate test. Degenerate inputs such as zero vectors are expected to give defined results,
 * while a bad index throws. The tests share no state.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/math/Vector2.h"
#include "engine/math/Vector2Int.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector3Int.h"
#include "engine/math/Vector4.h"
#include "tests/engine/math/MathTestUtil.h"

namespace qelt {
namespace {

using qelt::testing::near3;

TEST(Vector3, ArithmeticAndProducts) {
    Vector3 a{1.0f, 2.0f, 3.0f};
    Vector3 b{4.0f, -5.0f, 6.0f};
    EXPECT_TRUE(near3(a + b, {5.0f, -3.0f, 9.0f}));
    EXPECT_TRUE(near3(a - b, {-3.0f, 7.0f, -3.0f}));
    EXPECT_TRUE(near3(a * 2.0f, {2.0f, 4.0f, 6.0f}));
    EXPECT_TRUE(near3(2.0f * a, {2.0f, 4.0f, 6.0f}));
    EXPECT_TRUE(near3(a / 2.0f, {0.5f, 1.0f, 1.5f}));
    EXPECT_TRUE(near3(-a, {-1.0f, -2.0f, -3.0f}));
    EXPECT_TRUE(near3(Vector3::scale(a, b), {4.0f, -10.0f, 18.0f}));
    // 1 * 4 + 2 * -5 + 3 * 6 = 12.
    EXPECT_FLOAT_EQ(Vector3::dot(a, b), 12.0f);
    // The x part is 2 * 6 - 3 * -5 = 27; swapping the operands would flip all three signs.
    EXPECT_TRUE(near3(Vector3::cross(a, b), {27.0f, 6.0f, -13.0f}));
    // The usual formula; read with left-handed axes, right x up is forward.
    EXPECT_TRUE(near3(Vector3::cross(Vector3::right, Vector3::up), Vector3::forward));
    EXPECT_TRUE(near3(Vector3::cross(Vector3::up, Vector3::forward), Vector3::right));
    EXPECT_FLOAT_EQ(Vector3(3.0f, 4.0f, 0.0f).magnitude(), 5.0f);
    EXPECT_FLOAT_EQ(Vector3(3.0f, 4.0f, 0.0f).sqrMagnitude(), 25.0f);
    EXPECT_FLOAT_EQ(Vector3::distance(a, {1.0f, 2.0f, 5.0f}), 2.0f);
}

TEST(Vector3, NormalizedTreatsTinyVectorsAsZero) {
    EXPECT_TRUE(near3(Vector3(0.0f, 3.0f, 4.0f).normalized(), {0.0f, 0.6f, 0.8f}));
    // The cutoff length lies between 1e-6 and 2e-5. The squared length is compared because Vector3
    // equality would accept a tiny nonzero result as zero.
    EXPECT_EQ(Vector3(1e-6f, 0.0f, 0.0f).normalized().sqrMagnitude(), 0.0f);
    EXPECT_TRUE(near3(Vector3(2e-5f, 0.0f, 0.0f).normalized(), Vector3::right));
    Vector3 v{0.0f, 0.0f, 0.0f};
    // The in-place form must handle zero length too, without dividing by it.
    v.normalize();
    EXPECT_EQ(v.sqrMagnitude(), 0.0f);
}

TEST(Vector3, ApproximateEquality) {
    struct Case {
        Vector3 a;
        Vector3 b;
        bool equal;
    };
    // Equality looks at the distance between the points, not at each component. In the last row
    // both differences are under 1e-5, yet together they make about 1.13e-5 and the vectors count
    // as different.
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, true},
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.000009f}, true},
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.00002f}, false},
        {{0.0f, 0.0f, 0.0f}, {7e-6f, 7e-6f, 0.0f}, true},   // squared 9.8e-11 < 1e-10
        {{0.0f, 0.0f, 0.0f}, {8e-6f, 8e-6f, 0.0f}, false},  // squared 1.28e-10
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.toString(7) << " vs " << c.b.toString(7);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(Vector3, InterpolationAndMovement) {
    Vector3 a{0.0f, 0.0f, 0.0f};
    Vector3 b{10.0f, 0.0f, 0.0f};
    EXPECT_TRUE(near3(Vector3::lerp(a, b, 0.3f), {3.0f, 0.0f, 0.0f}));
    // Lerp limits t to 1, so 1.5 stops at b; the unclamped form runs past either end.
    EXPECT_TRUE(near3(Vector3::lerp(a, b, 1.5f), b));
    EXPECT_TRUE(near3(Vector3::lerpUnclamped(a, b, 1.5f), {15.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(near3(Vector3::lerpUnclamped(a, b, -0.5f), {-5.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(near3(Vector3::moveTowards(a, b, 4.0f), {4.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(near3(Vector3::moveTowards(a, b, 40.0f), b));
    EXPECT_TRUE(
        near3(Vector3::slerp(Vector3::right, Vector3::forward, 0.5f), {0.70710678f, 0.0f, 0.70710678f}));
    // Direction and length are blended separately: the direction lands at 45 degrees, and the
    // length halfway between 2 and 4, at 3.
    EXPECT_TRUE(near3(Vector3::slerp(Vector3::right * 2.0f, Vector3::forward * 4.0f, 0.5f),
                      Vector3(0.70710678f, 0.0f, 0.70710678f) * 3.0f));
    // Length 5 is halved to the limit with its direction kept; the shorter vector on the next
    // line, of length 0.5, passes unchanged.
    EXPECT_TRUE(near3(Vector3::clampMagnitude({3.0f, 4.0f, 0.0f}, 2.5f), {1.5f, 2.0f, 0.0f}));
    EXPECT_TRUE(near3(Vector3::clampMagnitude({0.3f, 0.4f, 0.0f}, 2.5f), {0.3f, 0.4f, 0.0f}));
    EXPECT_TRUE(near3(Vector3::min({1.0f, 5.0f, -2.0f}, {3.0f, 0.0f, -4.0f}), {1.0f, 0.0f, -4.0f}));
    EXPECT_TRUE(near3(Vector3::max({1.0f, 5.0f, -2.0f}, {3.0f, 0.0f, -4.0f}), {3.0f, 5.0f, -2.0f}));
}

TEST(Vector3, ProjectionReflectionAngles) {
    Vector3 v{3.0f, 4.0f, 5.0f};
    // The length of the target does not matter: 8 / 4 * {0, 2, 0} = {0, 4, 0}.
    EXPECT_TRUE(near3(Vector3::project(v, {0.0f, 2.0f, 0.0f}), {0.0f, 4.0f, 0.0f}));
    // Projecting onto a zero vector would divide by zero; zero is expected instead.
    EXPECT_TRUE(near3(Vector3::project(v, Vector3::zero), Vector3::zero));
    EXPECT_TRUE(near3(Vector3::projectOnPlane(v, Vector3::up), {3.0f, 0.0f, 5.0f}));
    // v - 2 * dot(v, n) * n with a dot of -1 adds twice the normal, which flips y.
    EXPECT_TRUE(near3(Vector3::reflect({1.0f, -1.0f, 0.0f}, Vector3::up), {1.0f, 1.0f, 0.0f}));
    EXPECT_NEAR(Vector3::angle(Vector3::right, Vector3::forward), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::angle(Vector3::right, {1.0f, 1.0f, 0.0f}), 45.0f, 1e-4f);
    EXPECT_NEAR(Vector3::angle(Vector3::right, Vector3::left), 180.0f, 1e-4f);
    // A zero vector has no direction, so the angle is defined as 0, not NaN.
    EXPECT_EQ(Vector3::angle(Vector3::zero, Vector3::left), 0.0f);
    // Turning from forward to right is clockwise seen from above (left-handed), i.e. positive about +y.
    EXPECT_NEAR(Vector3::signedAngle(Vector3::forward, Vector3::right, Vector3::up), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::signedAngle(Vector3::forward, Vector3::left, Vector3::up), -90.0f, 1e-4f);
}

TEST(Vector3, IndexingAndText) {
    Vector3 v{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
    v[1] = 7.0f;
    EXPECT_EQ(v.y, 7.0f);
    // Valid indices run from 0 to 2, and both ends of the range are checked.
    EXPECT_THROW(v[3], std::out_of_range);
    EXPECT_THROW(v[-1], std::out_of_range);
    EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f).toString(), "(1.0, 2.0, 3.0)");
    // The argument sets the number of decimals, padded with zeros; without it one decimal is
    // printed. The integer vectors below print none.
    EXPECT_EQ(Vector3(0.25f, -1.0f, 100.0f).toString(2), "(0.25, -1.00, 100.00)");
    EXPECT_EQ(Vector2(1.5f, 2.0f).toString(), "(1.5, 2.0)");
    EXPECT_EQ(Vector4(1.0f, 2.0f, 3.0f, 4.0f).toString(), "(1.0, 2.0, 3.0, 4.0)");
    EXPECT_EQ(Vector2Int(1, -2).toString(), "(1, -2)");
    EXPECT_EQ(Vector3Int(1, -2, 3).toString(), "(1, -2, 3)");
}

TEST(Vector2, OperationsAndAngles) {
    Vector2 a{3.0f, 4.0f};
    EXPECT_FLOAT_EQ(a.magnitude(), 5.0f);
    // Two vectors multiply component by component; this is not a dot product.
    EXPECT_EQ(a * Vector2(2.0f, 3.0f), Vector2(6.0f, 12.0f));
    EXPECT_EQ(a.normalized(), Vector2(0.6f, 0.8f));
    EXPECT_EQ(Vector2(1e-6f, 0.0f).normalized(), Vector2::zero);
    // Counterclockwise is positive when x points right and y up.
    EXPECT_NEAR(Vector2::signedAngle(Vector2::right, Vector2::up), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::signedAngle(Vector2::up, Vector2::right), -90.0f, 1e-4f);
    EXPECT_EQ(Vector2::reflect({1.0f, -1.0f}, Vector2::up), Vector2(1.0f, 1.0f));
    // A quarter turn counterclockwise, so {1, 0} becomes {0, 1}.
    EXPECT_EQ(Vector2::perpendicular(Vector2::right), Vector2::up);
    EXPECT_EQ(Vector2::moveTowards(Vector2::zero, {0.0f, 10.0f}, 2.0f), Vector2(0.0f, 2.0f));
    // The conversions are implicit in both directions: widening fills z with 0, and narrowing
    // drops z.
    Vector3 widened = a;
    EXPECT_TRUE(near3(widened, {3.0f, 4.0f, 0.0f}));
    Vector2 narrowed = Vector3(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(narrowed, Vector2(1.0f, 2.0f));
    EXPECT_THROW(a[2], std::out_of_range);
}

TEST(Vector4, OperationsAndConversions) {
    Vector4 a{1.0f, 2.0f, 2.0f, 4.0f};
    EXPECT_FLOAT_EQ(a.magnitude(), 5.0f);
    EXPECT_FLOAT_EQ(Vector4::dot(a, Vector4::one), 9.0f);
    EXPECT_EQ(Vector4::lerp(Vector4::zero, a, 0.5f), Vector4(0.5f, 1.0f, 1.0f, 2.0f));
    // The added w is 0, so a matrix treats the result as a direction and does not translate it.
    EXPECT_EQ(Vector4(Vector3(1.0f, 2.0f, 3.0f)), Vector4(1.0f, 2.0f, 3.0f, 0.0f));
    // Narrowing just drops w; x, y and z are not divided by its value of 4.
    Vector3 v3 = a;
    EXPECT_TRUE(near3(v3, {1.0f, 2.0f, 2.0f}));
    EXPECT_EQ(a.normalized(), Vector4(0.2f, 0.4f, 0.4f, 0.8f));
    EXPECT_THROW(a[4], std::out_of_range);
}

TEST(VectorInt, OperationsAndRounding) {
    Vector2Int a{3, 4};
    EXPECT_FLOAT_EQ(a.magnitude(), 5.0f);
    EXPECT_EQ(a + Vector2Int(1, 1), Vector2Int(4, 5));
    EXPECT_EQ(a * 2, Vector2Int(6, 8));
    // Rounds halves to even, like Mathf: 2.5 gives 2, and 3.5 gives 4.
    EXPECT_EQ(Vector2Int::roundToInt({2.5f, 3.5f}), Vector2Int(2, 4));
    // Floor goes towards minus infinity, so -0.5 gives -1, where a plain cast would give 0.
    EXPECT_EQ(Vector2Int::floorToInt({-0.5f, 1.5f}), Vector2Int(-1, 1));
    EXPECT_EQ(Vector2Int::ceilToInt({-0.5f, 1.5f}), Vector2Int(0, 2));
    Vector2Int c{10, -10};
    // Changes c in place, each component against its own bounds: 10 drops to 5 and -10 rises to 0.
    c.clamp({0, 0}, {5, 5});
    EXPECT_EQ(c, Vector2Int(5, 0));
    Vector3Int b{1, 2, 2};
    EXPECT_FLOAT_EQ(b.magnitude(), 3.0f);
    // The tie rule holds for negatives as well: -2.5 goes to the even -2.
    EXPECT_EQ(Vector3Int::roundToInt({-2.5f, 0.4f, 0.6f}), Vector3Int(-2, 0, 1));
    Vector3 asFloat = b;
    EXPECT_TRUE(near3(asFloat, {1.0f, 2.0f, 2.0f}));
    EXPECT_THROW(b[3], std::out_of_range);
}

}  // namespace
}  // namespace qelt
