#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CapsuleCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/PhysicsWorld2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace qelt {
namespace {

using Names = std::set<std::string>;

class PhysicsQuery2DTest : public PhysicsFixture {
protected:
    template <class C>
    C* place(const std::string& name, const Vector2& position) {
        GameObject* go = GameObject::create(name);
        go->transform()->setPosition({position.x, position.y, 0.0f});
        return go->addComponent<C>();
    }
    // Unit boxes centred on the x axis at x = 2, 4 and 6.
    void row() {
        for (int i = 1; i <= 3; ++i)
            place<BoxCollider2D>("Box" + std::to_string(2 * i), {2.0f * float(i), 0.0f});
    }
    static Names names(const std::vector<Collider2D*>& found) {
        Names out;
        for (Collider2D* c : found) out.insert(c->name());
        return out;
    }
    static std::string name(const RaycastHit2D& hit) {
        return hit.collider ? hit.collider->name() : std::string("-");
    }
    PhysicsWorld2D& world() { return PhysicsWorld2D::current(); }
};

TEST_F(PhysicsQuery2DTest, RaysAndSegmentsFindTheRowInOrder) {
    row();
    const auto all = world().raycastAll({0.0f, 0.0f}, {1.0f, 0.0f});
    ASSERT_EQ(all.size(), 3u);
    const float expected[] = {1.5f, 3.5f, 5.5f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(name(all[i]), "Box" + std::to_string(2 * (i + 1)));
        EXPECT_NEAR(all[i].distance, expected[i], 1e-3f);
        EXPECT_NEAR(all[i].normal.x, -1.0f, 1e-4f);
    }
    RaycastHit2D two[2];
    EXPECT_EQ(world().raycastNonAlloc({0.0f, 0.0f}, {1.0f, 0.0f}, two), 2);
    EXPECT_EQ(name(two[0]), "Box2");
    EXPECT_EQ(name(two[1]), "Box4");
    EXPECT_EQ(world().raycastAll({0.0f, 0.0f}, {1.0f, 0.0f}, 4.0f).size(), 2u);

    const RaycastHit2D first = world().linecast({0.0f, 0.0f}, {3.0f, 0.0f});
    EXPECT_EQ(name(first), "Box2");
    EXPECT_NEAR(first.point.x, 1.5f, 1e-3f);
    EXPECT_NEAR(first.fraction, 0.5f, 1e-3f);
    EXPECT_EQ(name(world().linecast({0.0f, 0.0f}, {1.0f, 0.0f})), "-");
    EXPECT_EQ(world().linecastAll({3.0f, 0.0f}, {7.0f, 0.0f}).size(),
              2u);  // from inside the gap: Box4 and Box6
}

TEST_F(PhysicsQuery2DTest, OverlapsMeasureTheirShapesAgainstTheRow) {
    row();
    struct Case {
        const char* what;
        std::vector<Collider2D*> found;
        Names expected;
    };
    const std::vector<Case> cases = {
        {"point inside Box4", world().overlapPointAll({4.2f, 0.3f}), {"Box4"}},
        {"point in the gap", world().overlapPointAll({3.0f, 0.0f}), {}},
        {"circle 0.4 in the gap (0.5 from each)", world().overlapCircleAll({3.0f, 0.0f}, 0.4f), {}},
        {"circle 0.6 in the gap", world().overlapCircleAll({3.0f, 0.0f}, 0.6f), {"Box2", "Box4"}},
        {"flat box across the gap",
         world().overlapBoxAll({3.0f, 0.0f}, {1.2f, 0.2f}, 0.0f),
         {"Box2", "Box4"}},
        {"the same box stood up", world().overlapBoxAll({3.0f, 0.0f}, {1.2f, 0.2f}, 90.0f), {}},
        {"long box over all",
         world().overlapBoxAll({4.0f, 0.0f}, {5.0f, 0.1f}, 0.0f),
         {"Box2", "Box4", "Box6"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(c.found), c.expected) << c.what;

    EXPECT_EQ(world().overlapPoint({6.0f, 0.0f})->name(), "Box6");
    EXPECT_EQ(world().overlapCircle({3.0f, 0.0f}, 0.1f), nullptr);
    // Of two that overlap, the one nearest the viewer answers.
    auto* front = place<CircleCollider2D>("Front", {4.0f, 0.0f});
    front->transform()->setPosition({4.0f, 0.0f, -1.0f});
    EXPECT_EQ(world().overlapBox({4.0f, 0.0f}, {0.2f, 0.2f}, 0.0f)->name(), "Front");
    front->gameObject()->setLayer(9);
    EXPECT_EQ(world().overlapBox({4.0f, 0.0f}, {0.2f, 0.2f}, 0.0f, ~(1 << 9))->name(), "Box4");
}

// An L of 2 x 2 whose upper right quarter is cut away: the notch is outside the shape.
TEST_F(PhysicsQuery2DTest, AConcavePolygonKeepsItsNotchOpen) {
    auto* l = place<PolygonCollider2D>("L", {0.0f, 0.0f});
    l->setPoints({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    Collider2D* inside = world().overlapPoint({0.5f, 1.5f});
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->name(), "L");
    EXPECT_EQ(world().overlapPoint({1.5f, 1.5f}), nullptr);
    const RaycastHit2D intoNotch = world().raycast({1.5f, 5.0f}, {0.0f, -1.0f});
    EXPECT_EQ(name(intoNotch), "L");
    EXPECT_NEAR(intoNotch.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(world().raycast({0.5f, 5.0f}, {0.0f, -1.0f}).distance, 3.0f, 1e-3f);

    // Points given clockwise, and a scaled object, make the same shape at its scale.
    l->setPoints({{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}});
    l->transform()->setLocalScale({2.0f, 2.0f, 1.0f});
    fixedSteps(1);
    EXPECT_NEAR(world().raycast({3.0f, 9.0f}, {0.0f, -1.0f}).distance, 7.0f, 1e-3f);
    EXPECT_EQ(world().overlapPoint({3.0f, 3.0f}), nullptr);
    EXPECT_NE(world().overlapPoint({1.0f, 3.0f}), nullptr);
}

TEST_F(PhysicsQuery2DTest, EdgesAndCapsulesAnswerRaysAndCarryBodies) {
    auto* valley = place<EdgeCollider2D>("Valley", {0.0f, 0.0f});
    valley->setPoints({{-5, 0}, {0, -1}, {5, 0}});
    auto* capsule = place<CapsuleCollider2D>("Capsule", {0.0f, 5.0f});
    capsule->size = {1.0f, 3.0f};

    // The edge has no inside: a point below it is in nothing; rays from either side meet it.
    EXPECT_EQ(world().overlapPoint({2.5f, -0.8f}), nullptr);
    for (const float from : {-3.0f, 3.0f}) {
        const RaycastHit2D onEdge = world().raycast({2.5f, from}, {0.0f, -from});
        EXPECT_EQ(name(onEdge), "Valley") << from;
        EXPECT_NEAR(onEdge.point.y, -0.5f, 1e-3f) << from;
        EXPECT_EQ(world().raycastAll({-2.5f, from}, {0.0f, -from}).size(), 1u) << from;
    }

    // The upper cap is centred 1 above the capsule's centre: a ray along x at that height meets
    // the side at x = -0.5; 0.4 higher it meets the cap at x = -sqrt(0.5^2 - 0.4^2) = -0.3.
    EXPECT_NEAR(world().raycast({-5.0f, 6.0f}, {1.0f, 0.0f}).point.x, -0.5f, 1e-3f);
    EXPECT_NEAR(world().raycast({-5.0f, 6.4f}, {1.0f, 0.0f}).point.x, -0.3f, 1e-3f);
    EXPECT_EQ(name(world().raycast({-5.0f, 6.6f}, {1.0f, 0.0f})), "-");
    EXPECT_EQ(world().raycastAll({0.0f, 10.0f}, {0.0f, -1.0f}).size(),
              2u);  // one record for the capsule's three parts

    // A lying capsule dropped on a line of edges comes to rest on its side, its centre half its height up.
    auto* shelf = place<EdgeCollider2D>("Shelf", {10.0f, 0.0f});
    shelf->setPoints({{-3, 0}, {0, 0}, {3, 0}});
    auto* log = place<CapsuleCollider2D>("Log", {10.0f, 3.0f});
    log->size = {3.0f, 1.0f};
    log->direction = CapsuleDirection2D::Horizontal;
    log->gameObject()->addComponent<Rigidbody2D>();
    fixedSteps(200);
    EXPECT_NEAR(log->transform()->position().x, 10.0f, 0.02f);
    EXPECT_NEAR(log->transform()->position().y, 0.5f, 0.03f);
}

}  // namespace
}  // namespace qelt
