/*
 * Checks the 2D world from falling and resting bodies to ray queries, event delivery and the layer
 * matrix. Each test places its own colliders, adds a body to those that should move, and either
 * queries the world directly or runs fixed steps and looks at positions and recorded events.
 * Events come through forwarder components, whose listeners append to local lists that are
 * compared after the steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PhysicsWorld2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "src/luahost/CollisionEvent2D.h"
#include "src/luahost/TriggerEvent2D.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace qelt {
namespace {

class PhysicsWorld2DTest : public PhysicsFixture {
protected:
    template <class C>
    C* place(const std::string& name, const Vector2& position) {
        GameObject* go = GameObject::create(name);
        // Placed before the collider is added, so the ray test can query the new shape without
        // running a step.
        go->transform()->setPosition({position.x, position.y, 0.0f});
        return go->addComponent<C>();
    }
    // A 20 x 1 slab whose top edge is at y = 0.
    BoxCollider2D* ground() {
        auto* box = place<BoxCollider2D>("Ground", {0.0f, -0.5f});
        box->size = {20.0f, 1.0f};
        return box;
    }
};

// Box2D keeps polygons apart by a skin of 0.01 m, so a resting body sits that much higher.
TEST_F(PhysicsWorld2DTest, BodiesFallOntoTheGroundAndRest) {
    ground();
    auto* circle = place<CircleCollider2D>("Circle", {-3.0f, 3.0f});
    circle->radius = 0.5f;
    circle->gameObject()->addComponent<Rigidbody2D>();
    auto* box = place<BoxCollider2D>("Box", {3.0f, 3.0f});
    box->size = {1.0f, 2.0f};
    box->gameObject()->addComponent<Rigidbody2D>();
    // At 0.02 s a step this is 4 s, ample for a 3 m drop to settle. The resting heights are the
    // circle's radius and half the box's height of 2.
    fixedSteps(200);
    EXPECT_NEAR(circle->transform()->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(box->transform()->position().y, 1.0f, 0.03f);
    EXPECT_NEAR(circle->getComponent<Rigidbody2D>()->velocity().y, 0.0f, 0.05f);
}

TEST_F(PhysicsWorld2DTest, RayHitsTheBoxAndSkipsMaskedLayers) {
    auto* box = place<BoxCollider2D>("Target", {5.0f, 0.0f});
    box->size = {2.0f, 2.0f};
    PhysicsWorld2D& world = PhysicsWorld2D::current();

    // The box covers x from 4 to 6 and y from -1 to 1, so a ray at y = 0.5 meets its left side 4
    // away. The limit of 3.5 further down stops just short of it.
    RaycastHit2D hit = world.raycast({0.0f, 0.5f}, {1.0f, 0.0f});
    ASSERT_EQ(hit.collider.get(), box);
    EXPECT_NEAR(hit.point.x, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_EQ(hit.gameObject(), box->gameObject());

    EXPECT_TRUE(world.raycast({0.0f, 0.5f}, {-1.0f, 0.0f}).collider.isNull());
    EXPECT_TRUE(world.raycast({0.0f, 0.5f}, {1.0f, 0.0f}, 3.5f).collider.isNull());
    // The new layer counts for the next query, with no step in between.
    box->gameObject()->setLayer(8);
    EXPECT_TRUE(world.raycast({0.0f, 0.5f}, {1.0f, 0.0f}, 10.0f, ~(1 << 8)).collider.isNull());
    EXPECT_EQ(world.raycast({0.0f, 0.5f}, {1.0f, 0.0f}, 10.0f, 1 << 8).collider.get(), box);
}

TEST_F(PhysicsWorld2DTest, ContactsAndTriggersReachTheForwarders) {
    BoxCollider2D* floor = ground();
    auto* ball = place<CircleCollider2D>("Ball", {0.0f, 2.0f});
    ball->gameObject()->addComponent<Rigidbody2D>();
    auto* zone = place<BoxCollider2D>("Zone", {0.0f, 1.0f});
    zone->isTrigger = true;

    std::vector<std::string> seen;
    std::shared_ptr<Collision2D> record;
    // With these flags enter and exit events are recorded but none for the steps in between, so
    // the long rest on the ground adds nothing to the list.
    ball->gameObject()->addComponent<CollisionEvent2D>()->addListener(
        [&](const std::string& name, const std::shared_ptr<Collision2D>& c) {
            seen.push_back(name + " " + c->gameObject->name());
            record = c;
        },
        true, false, true);
    zone->gameObject()->addComponent<TriggerEvent2D>()->addListener(
        [&](const std::string& name, Collider2D* other) { seen.push_back(name + " " + other->name()); }, true,
        false, true);

    fixedSteps(100);
    // The zone is a trigger and does not hold the ball up. The ball comes to rest still
    // overlapping it, which is why no exit is listed yet.
    ASSERT_EQ(seen, (std::vector<std::string>{"OnTriggerEnter2D Ball", "OnCollisionEnter2D Ground"}));
    ASSERT_TRUE(record);
    // In the ball's own record, collider is the other side and otherCollider the ball's. The
    // relative velocity is the ground's as seen from the falling ball, hence upward.
    EXPECT_EQ(record->collider.get(), floor);
    EXPECT_EQ(record->otherCollider.get(), ball);
    EXPECT_GT(record->relativeVelocity.y, 1.0f);

    ball->transform()->setPosition({0.0f, 10.0f, 0.0f});
    fixedSteps(1);
    seen.erase(seen.begin(), seen.begin() + 2);
    // Both exits arrive in the same step and their order is not part of the check, so they are
    // sorted before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"OnCollisionExit2D Ground", "OnTriggerExit2D Ball"}));
}

TEST_F(PhysicsWorld2DTest, TheLayerMatrixLetsABodyFallThrough) {
    ground()->gameObject()->setLayer(10);
    auto* ghost = place<CircleCollider2D>("Ghost", {0.0f, 2.0f});
    ghost->gameObject()->setLayer(9);
    ghost->gameObject()->addComponent<Rigidbody2D>();
    PhysicsWorld2D::current().ignoreLayerCollision(9, 10);
    fixedSteps(100);
    // The slab's underside is at y = -1, so below -2 the body has passed right through; had it
    // landed, it would have stayed above 0.
    EXPECT_LT(ghost->transform()->position().y, -2.0f);
}

}  // namespace
}  // namespace qelt
