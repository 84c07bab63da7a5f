/*
 * Checks the rectangle, box, ray and plane types, mainly at their borders: touching edges, points
 * exactly on a surface, negative sizes, and rays that start inside or run parallel. Ray queries
 * return a hit flag and also write a distance, and both are checked because the distance is
 * defined on a miss too. Rays normalize their direction, so those distances are in world units.
 * Table-driven cases print the failing input.
 */
#include <gtest/gtest.h>

#include "engine/math/Bounds.h"
#include "engine/math/Plane.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "tests/engine/math/MathTestUtil.h"

namespace qelt {
namespace {

using qelt::testing::near3;

TEST(Rect, AccessorsAndEdges) {
    Rect r{1.0f, 2.0f, 4.0f, 6.0f};
    EXPECT_EQ(r.xMin(), 1.0f);
    EXPECT_EQ(r.xMax(), 5.0f);
    EXPECT_EQ(r.yMin(), 2.0f);
    EXPECT_EQ(r.yMax(), 8.0f);
    EXPECT_EQ(r.center(), Vector2(3.0f, 5.0f));
    EXPECT_EQ(r.size(), Vector2(4.0f, 6.0f));
    // Moving one edge keeps the opposite edge in place and changes the size: xMax stays 5, so the
    // width grows from 4 to 5. Setting the centre, by contrast, keeps the size and moves the
    // rectangle.
    r.setXMin(0.0f);
    EXPECT_EQ(r, Rect(0.0f, 2.0f, 5.0f, 6.0f));
    r.setYMax(10.0f);
    EXPECT_EQ(r.height, 8.0f);
    r.setCenter({0.0f, 0.0f});
    EXPECT_EQ(r, Rect(-2.5f, -4.0f, 5.0f, 8.0f));
    EXPECT_EQ(Rect::minMaxRect(1, 2, 3, 5), Rect(1, 2, 2, 3));
    EXPECT_EQ(Rect(0, 0, 1, 1).toString(), "(x:0.00, y:0.00, width:1.00, height:1.00)");
}

TEST(Rect, ContainsIsHalfOpen) {
    Rect r{0.0f, 0.0f, 2.0f, 2.0f};
    struct Case {
        Vector2 p;
        bool inside;
    };
    // The minimum edges belong to the rectangle and the maximum edges do not, so adjoining
    // rectangles never both claim a point on their shared edge.
    const Case cases[] = {{{0, 0}, true},  {{1, 1}, true},      {{2, 1}, false},
                          {{1, 2}, false}, {{-0.1f, 1}, false}, {{1.999f, 1.999f}, true}};
    for (const Case& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.toString();
    // Negative sizes make this cover 0 to 2 on both axes, but only when the extra argument allows
    // it. The included edge is then the one at the rectangle's origin, (2, 2), and the far corner
    // (0, 0) is excluded.
    Rect inverse{2.0f, 2.0f, -2.0f, -2.0f};
    EXPECT_FALSE(inverse.contains(Vector3(1, 1, 0)));
    EXPECT_TRUE(inverse.contains(Vector3(1, 1, 0), true));
    EXPECT_TRUE(inverse.contains(Vector3(2, 2, 0), true));
    EXPECT_FALSE(inverse.contains(Vector3(0, 0, 0), true));
}

TEST(Rect, Overlaps) {
    Rect a{0, 0, 2, 2};
    struct Case {
        Rect b;
        bool overlap;
    };
    // The second case only shares the edge x = 2, which does not count as overlap.
    const Case cases[] = {{{1, 1, 2, 2}, true},
                          {{2, 0, 1, 1}, false},
                          {{-1, -1, 1.5f, 1.5f}, true},
                          {{0.5f, 0.5f, 0.5f, 0.5f}, true},
                          {{3, 3, 1, 1}, false}};
    for (const Case& c : cases) EXPECT_EQ(a.overlaps(c.b), c.overlap) << c.b.toString();
    Rect inverted{3, 3, -2, -2};
    EXPECT_FALSE(a.overlaps(inverted));
    EXPECT_TRUE(a.overlaps(inverted, true));
}

TEST(Rect, NormalizedPoints) {
    Rect r{10, 20, 100, 50};
    EXPECT_EQ(Rect::normalizedToPoint(r, {0.5f, 0.2f}), Vector2(60, 30));
    EXPECT_EQ(Rect::pointToNormalized(r, {60, 30}), Vector2(0.5f, 0.2f));
    // The raw result would be (4.9, -1); each axis is clamped to the range 0 to 1.
    EXPECT_EQ(Rect::pointToNormalized(r, {500, -30}), Vector2(1.0f, 0.0f));
}

TEST(Bounds, ShapeAndEncapsulate) {
    // The second argument is the full size, while extents holds half of it.
    Bounds b{{1, 2, 3}, {2, 4, 6}};
    EXPECT_TRUE(near3(b.extents, {1, 2, 3}));
    EXPECT_TRUE(near3(b.min(), {0, 0, 0}));
    EXPECT_TRUE(near3(b.max(), {2, 4, 6}));
    EXPECT_TRUE(near3(b.size(), {2, 4, 6}));
    b.encapsulate(Vector3(-2, 1, 10));
    EXPECT_TRUE(near3(b.min(), {-2, 0, 0}));
    EXPECT_TRUE(near3(b.max(), {2, 4, 10}));
    b.encapsulate(Bounds({0, 10, 0}, {1, 1, 1}));
    EXPECT_TRUE(near3(b.max(), {2, 10.5f, 10}));
    // The amount is added to the total size, so each face moves out by half: min z goes from -0.5
    // to -1.5.
    b.expand(2.0f);
    EXPECT_TRUE(near3(b.min(), {-3, -1, -1.5f}));
    Bounds m;
    m.setMinMax({-1, -1, -1}, {3, 1, 1});
    EXPECT_TRUE(near3(m.center, {1, 0, 0}));
    EXPECT_TRUE(near3(m.extents, {2, 1, 1}));
    EXPECT_TRUE(near3(m.closestPoint({10, 0.5f, -10}), {3, 0.5f, -1}));
    // The nearest point of the box is (3, 0, 0), two units away, and 2 squared is 4. A point
    // inside gives 0.
    EXPECT_FLOAT_EQ(m.sqrDistance({5, 0, 0}), 4.0f);
    EXPECT_FLOAT_EQ(m.sqrDistance({0, 0, 0}), 0.0f);
    EXPECT_EQ(Bounds({0, 0, 0}, {1, 1, 1}).toString(), "Center: (0.0, 0.0, 0.0), Extents: (0.5, 0.5, 0.5)");
}

TEST(Bounds, ContainsAndIntersects) {
    Bounds b{{0, 0, 0}, {2, 2, 2}};
    // Unlike Rect, a box includes all its faces, and boxes that only touch at a face intersect.
    EXPECT_TRUE(b.contains({1, 1, 1}));
    EXPECT_TRUE(b.contains({0, 0, 0}));
    EXPECT_FALSE(b.contains({1.01f, 0, 0}));
    EXPECT_TRUE(b.intersects(Bounds({2, 0, 0}, {2, 2, 2})));
    EXPECT_FALSE(b.intersects(Bounds({2.5f, 0, 0}, {2, 2, 2})));
    EXPECT_TRUE(b.intersects(Bounds({0, 0, 0}, {0.1f, 0.1f, 0.1f})));
}

TEST(Bounds, IntersectRay) {
    Bounds b{{0, 0, 5}, {2, 2, 2}};
    struct Case {
        Ray ray;
        bool hit;
        float distance;
    };
    // The box spans 4 to 6 in z and -1 to 1 in x and y. The diagonal ray reaches x = -1 and z = 4
    // together, after 4 units along each axis, hence 4 * sqrt(2).
    const Case cases[] = {
        {Ray({0, 0, 0}, Vector3::forward), true, 4.0f},
        {Ray({0, 0, 0}, Vector3::back), false, 0.0f},
        {Ray({0, 3, 0}, Vector3::forward), false, 0.0f},
        {Ray({0, 0, 5}, Vector3::right), true, -1.0f},  // origin inside: entry lies behind
        {Ray({-5, 0, 0}, {5, 0, 5}), true, 4.0f * 1.41421356f},
        {Ray({0, 1, 0}, Vector3::forward), true, 4.0f},  // grazing the top face
    };
    for (const Case& c : cases) {
        // The odd starting value proves that a miss writes 0 instead of leaving the variable
        // alone.
        float d = 123.0f;
        EXPECT_EQ(b.intersectRay(c.ray, d), c.hit) << c.ray.toString();
        EXPECT_NEAR(d, c.distance, 1e-4f) << c.ray.toString();
        EXPECT_EQ(b.intersectRay(c.ray), c.hit);
    }
}

TEST(Ray, NormalizesDirection) {
    Ray r{{1, 0, 0}, {0, 0, 10}};
    EXPECT_TRUE(near3(r.direction, Vector3::forward));
    EXPECT_TRUE(near3(r.getPoint(2.5f), {1, 0, 2.5f}));
    EXPECT_EQ(r.toString(), "Origin: (1.0, 0.0, 0.0), Dir: (0.0, 0.0, 1.0)");
}

TEST(Plane, DistanceSideAndClosestPoint) {
    Plane p{Vector3::up * 3.0f, Vector3(0, 2, 0)};
    EXPECT_TRUE(near3(p.normal, Vector3::up));
    // The stored distance is minus the dot product of the unit normal and a point on the plane, so
    // a plane through y = 2 facing up has -2. The normal passed in has length 3 and must be
    // normalized first.
    EXPECT_FLOAT_EQ(p.distance, -2.0f);
    EXPECT_FLOAT_EQ(p.getDistanceToPoint({5, 5, 5}), 3.0f);
    EXPECT_FLOAT_EQ(p.getDistanceToPoint({5, 0, 5}), -2.0f);
    EXPECT_TRUE(p.getSide({0, 3, 0}));
    EXPECT_FALSE(p.getSide({0, 1, 0}));
    // A point exactly on the plane is not on the positive side.
    EXPECT_FALSE(p.getSide({0, 2, 0}));
    EXPECT_TRUE(p.sameSide({0, 3, 0}, {9, 9, 9}));
    EXPECT_FALSE(p.sameSide({0, 3, 0}, {0, 0, 0}));
    EXPECT_TRUE(near3(p.closestPointOnPlane({4, 10, -1}), {4, 2, -1}));
    // The order of the points decides the facing: the cross product of (0, 0, 1) and (1, 0, 0) is
    // up, and swapping the last two would turn it down.
    Plane three{Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0)};
    EXPECT_TRUE(near3(three.normal, Vector3::up));
    // Flipping returns a new plane with both normal and distance negated, and p itself is
    // unchanged for the checks below.
    Plane f = p.flipped();
    EXPECT_TRUE(near3(f.normal, Vector3::down));
    EXPECT_FLOAT_EQ(f.distance, 2.0f);
    p.translate({0, 1, 0});
    // The translation changes the distance term from -2 to -1, so the point at y = 2 now measures
    // 2 - 1 = 1.
    EXPECT_FLOAT_EQ(p.getDistanceToPoint({0, 2, 0}), 1.0f);
    EXPECT_EQ(Plane(Vector3::up, 1.0f).toString(), "(normal:(0.0, 1.0, 0.0), distance:1.0)");
}

TEST(Plane, Raycast) {
    Plane ground{Vector3::up, Vector3::zero};
    struct Case {
        Ray ray;
        bool hit;
        float enter;
    };
    // A plane behind the ray is a miss but still writes the negative distance, -5, while a
    // parallel ray writes 0. The last case hits from below, so the side the normal faces does not
    // matter.
    const Case cases[] = {
        {Ray({0, 5, 0}, Vector3::down), true, 5.0f},   {Ray({0, 5, 0}, Vector3::up), false, -5.0f},
        {Ray({0, 5, 0}, Vector3::right), false, 0.0f}, {Ray({0, 4, 0}, {0, -1, 1}), true, 4.0f * 1.41421356f},
        {Ray({0, -3, 0}, Vector3::up), true, 3.0f},
    };
    for (const Case& c : cases) {
        float enter = 123.0f;
        EXPECT_EQ(ground.raycast(c.ray, enter), c.hit) << c.ray.toString();
        EXPECT_NEAR(enter, c.enter, 1e-4f) << c.ray.toString();
    }
}

}  // namespace
}  // namespace qelt
