/*
 * Runs overlap and ray queries against a small 3D scene, then checks how rigid bodies answer
 * pushes, turns and kinematic moves. The setup places four colliders without bodies after the base
 * fixture has run one frame, and the tests query them through the current world, some adding
 * objects of their own. Overlaps are compared as sets of names, so their order plays no part; ray
 * hits are compared by index, since nearest first is part of what is checked. Body tests make a
 * push or move and run a fixed step before reading its result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Mesh.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace qelt {
namespace {

using Names = std::set<std::string>;

// A floor (top face at y = 0) and three shapes in a row along x at the height of y = 1:
// capsule C at x = -3 (y 0.5 to 2.5), box A at the origin (unit cube), sphere B at x = 3 (radius 0.5).
class PhysicsQueryTest : public PhysicsFixture {
protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        floor = place<BoxCollider>("Floor", {0.0f, -0.5f, 0.0f});
        floor->size = {20.0f, 1.0f, 20.0f};
        // C, A and B keep their default sizes, and the distances in the tests rest on those
        // defaults: a capsule 2 high with radius 0.5 spans 1.5 - 1 to 1.5 + 1, the box is 1 wide
        // and the sphere has radius 0.5.
        capsule = place<CapsuleCollider>("C", {-3.0f, 1.5f, 0.0f});
        box = place<BoxCollider>("A", {0.0f, 1.0f, 0.0f});
        sphere = place<SphereCollider>("B", {3.0f, 1.0f, 0.0f});
    }
    template <class C>
    C* place(const std::string& name, const Vector3& position) {
        GameObject* go = GameObject::create(name);
        // The position is set before the collider is added, so a query made right away, with no
        // step in between, finds the shape in its place.
        go->transform()->setPosition(position);
        return go->addComponent<C>();
    }
    static Names names(const std::vector<Collider*>& found) {
        Names out;
        for (Collider* c : found) out.insert(c->name());
        return out;
    }
    PhysicsWorld& world() { return PhysicsWorld::current(); }

    BoxCollider* floor = nullptr;
    CapsuleCollider* capsule = nullptr;
    BoxCollider* box = nullptr;
    SphereCollider* sphere = nullptr;
};

TEST_F(PhysicsQueryTest, OverlapsFindTheShapesTheirGeometryReaches) {
    // A quarter turn about z swings the bar's long axis from x to y. Its half length of 1.2 then
    // spans y from -0.2 to 2.2, which dips into the floor, while in x it covers just 1.45 to 1.55
    // and clears both A (up to 0.5) and B (from 2.5).
    const Quaternion upright = Quaternion::euler(0.0f, 0.0f, 90.0f);
    struct Case {
        const char* what;
        std::vector<Collider*> found;
        Names expected;
    };
    // Box sizes here are half extents: the lying bar runs from 1.5 - 1.2 = 0.3 to 2.7 and so
    // enters both A and B. The sphere of 1.1 stops 0.1 above the floor, which is why Floor is not
    // expected. For the capsules, the axis at y = 4 less the radius gives a lowest point of 2.6 or
    // 2.4, against C's top at 2.5.
    const std::vector<Case> cases = {
        {"small sphere inside the box", world().overlapSphere({0.0f, 1.0f, 0.0f}, 0.1f), {"A"}},
        {"sphere 0.9 between A and B (1.0 and 1.01 away)",
         world().overlapSphere({1.5f, 1.2f, 0.0f}, 0.9f),
         {}},
        {"sphere 1.1 between A and B", world().overlapSphere({1.5f, 1.2f, 0.0f}, 1.1f), {"A", "B"}},
        {"sphere sunk into the floor", world().overlapSphere({0.0f, -0.2f, 5.0f}, 0.1f), {"Floor"}},
        {"box above everything", world().overlapBox({0.0f, 3.0f, 0.0f}, {0.4f, 0.4f, 0.4f}), {}},
        {"long flat box through the row",
         world().overlapBox({0.0f, 1.0f, 0.0f}, {4.0f, 0.1f, 0.1f}),
         {"A", "B", "C"}},
        {"bar lying between A and B",
         world().overlapBox({1.5f, 1.0f, 0.0f}, {1.2f, 0.05f, 0.05f}),
         {"A", "B"}},
        {"the same bar stood up",
         world().overlapBox({1.5f, 1.0f, 0.0f}, {1.2f, 0.05f, 0.05f}, upright),
         {"Floor"}},
        {"capsule 1.5 above C's top, radius 1.4",
         world().overlapCapsule({-3.0f, 4.0f, 0.0f}, {3.0f, 4.0f, 0.0f}, 1.4f),
         {}},
        {"capsule 1.5 above C's top, radius 1.6",
         world().overlapCapsule({-3.0f, 4.0f, 0.0f}, {3.0f, 4.0f, 0.0f}, 1.6f),
         {"C"}},
        {"capsule of no length is a sphere",
         world().overlapCapsule({3.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f}, 0.1f),
         {"B"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(c.found), c.expected) << c.what;
    EXPECT_TRUE(world().checkSphere({0.0f, 1.0f, 0.0f}, 0.1f));
    EXPECT_FALSE(world().checkSphere({0.0f, 5.0f, 0.0f}, 0.1f));
}

TEST_F(PhysicsQueryTest, OverlapsHonourLayerMasksTriggersAndTheCallersBuffer) {
    box->gameObject()->setLayer(8);
    sphere->isTrigger = true;
    const Vector3 centre{1.5f, 1.2f, 0.0f};
    // The mask has every bit set but 8, so A drops out. B is still found although it is a trigger,
    // because the world's flag lets queries hit triggers until it is cleared below.
    EXPECT_EQ(names(world().overlapSphere(centre, 1.1f, ~(1 << 8))), Names{"B"});
    EXPECT_EQ(
        names(world().overlapSphere(centre, 1.1f, PhysicsWorld::kAllLayers, QueryTriggerInteraction::Ignore)),
        Names{"A"});
    // Queries that name no trigger mode follow this flag; an explicit Collide overrides it. It
    // stays off for the rest of the test, so the buffer queries below pass over B.
    world().queriesHitTriggers = false;
    EXPECT_EQ(names(world().overlapSphere(centre, 1.1f)), Names{"A"});
    EXPECT_EQ(names(world().overlapSphere(centre, 1.1f, PhysicsWorld::kAllLayers,
                                          QueryTriggerInteraction::Collide)),
              (Names{"A", "B"}));

    Collider* buffer[1] = {nullptr};
    // The box reaches both A and C, but the answer is the number of colliders stored, so it is
    // capped by the buffer's length. Which of the two is kept is left open.
    EXPECT_EQ(world().overlapBoxNonAlloc({0.0f, 1.0f, 0.0f}, {4.0f, 0.1f, 0.1f}, buffer), 1);
    EXPECT_NE(buffer[0], nullptr);
    Collider* roomy[4] = {};
    EXPECT_EQ(world().overlapCapsuleNonAlloc({-3.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f}, 0.1f, roomy),
              2);  // B is a trigger now
    EXPECT_EQ(world().overlapSphereNonAlloc({0.0f, 9.0f, 0.0f}, 1.0f, roomy), 0);
}

// Along +x at y = 1 from x = -10 the ray meets C at x = -3.5, A at -0.5 and B at 2.5.
TEST_F(PhysicsQueryTest, RaysIntoTheCallersBufferKeepTheNearestHitsInOrder) {
    const Vector3 origin{-10.0f, 1.0f, 0.0f};
    const Vector3 east{1.0f, 0.0f, 0.0f};
    RaycastHit buffer[5];
    // A marker distance no hit here can have, so that a record the query did not write can be told
    // apart.
    for (RaycastHit& h : buffer) h.distance = 99.0f;
    // At y = 1 the ray passes through the centre of C's lower cap, so it meets C at its full
    // radius. Distances count from x = -10: -3.5 is 6.5 away and 2.5 is 12.5 away.
    ASSERT_EQ(world().raycastNonAlloc(origin, east, buffer), 3);
    EXPECT_EQ(buffer[0].collider.get(), capsule);
    EXPECT_NEAR(buffer[0].distance, 6.5f, 1e-3f);
    EXPECT_EQ(buffer[1].collider.get(), box);
    EXPECT_NEAR(buffer[1].point.x, -0.5f, 1e-3f);
    EXPECT_NEAR(buffer[1].normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(buffer[2].collider.get(), sphere);
    EXPECT_NEAR(buffer[2].distance, 12.5f, 1e-3f);
    EXPECT_EQ(buffer[3].distance, 99.0f);  // records past the count are left alone

    RaycastHit two[2];
    // With too little room the farthest hit, B, is the one left out.
    ASSERT_EQ(world().raycastNonAlloc(origin, east, two), 2);
    EXPECT_EQ(two[0].collider.get(), capsule);
    EXPECT_EQ(two[1].collider.get(), box);
    // The limit is a distance from the origin, not an x: C at 6.5 is within 7, A at 9.5 is not.
    EXPECT_EQ(world().raycastNonAlloc(origin, east, buffer, 7.0f), 1);
    EXPECT_EQ(world().raycastNonAlloc({-10.0f, 9.0f, 0.0f}, east, buffer), 0);
    // A direction of zero length and an empty buffer both answer 0 instead of failing.
    EXPECT_EQ(world().raycastNonAlloc(origin, Vector3::zero, buffer), 0);
    EXPECT_EQ(world().raycastNonAlloc(origin, east, std::span<RaycastHit>()), 0);
}

// A collider built from the renderer's unit cube is hit where the cube's face is, and once only,
// although the ray crosses both its front and its back triangles.
TEST_F(PhysicsQueryTest, AMeshColliderTakesTheTrianglesOfAMesh) {
    auto* meshCollider = place<MeshCollider>("Cube", {0.0f, 1.0f, 5.0f});
    const std::shared_ptr<Mesh> cube = Mesh::cube();
    meshCollider->setSharedMesh(cube.get());
    EXPECT_EQ(meshCollider->sharedMesh(), cube.get());
    EXPECT_EQ(meshCollider->triangles().size(), cube->triangleIndices().size());

    // The ray starts inside box A, which is not reported: a single hit, on the cube's face at z =
    // 5 - 0.5, is expected.
    const auto hits = world().raycastAll({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider.get(), meshCollider);
    EXPECT_NEAR(hits[0].distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hits[0].normal.z, -1.0f, 1e-3f);

    // Clearing the mesh leaves nothing to hit once a step has run. The setter also accepts objects
    // that are not meshes, but throws for them, as the last line shows with a GameObject.
    meshCollider->setSharedMesh(nullptr);
    fixedSteps(1);
    EXPECT_TRUE(world().raycastAll({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}).empty());
    EXPECT_THROW(meshCollider->setSharedMesh(box->gameObject()), std::invalid_argument);
}

// Velocity changes from one fixed step of each push on a 2 kg ball without gravity.
TEST_F(PhysicsQueryTest, ForcesAndImpulsesChangeVelocityByTheirMode) {
    const float dt = float(engine->time().fixedDeltaTime());
    struct Case {
        ForceMode mode;
        float expected;  // velocity along x after one step of a push of 4 along x
    };
    // Mass divides the push for Force and Impulse; the step's length scales it for Force and
    // Acceleration. With a step of 0.02 s the four results are 0.04, 0.08, 2 and 4.
    const Case cases[] = {
        {ForceMode::Force, 4.0f / 2.0f * dt},
        {ForceMode::Acceleration, 4.0f * dt},
        {ForceMode::Impulse, 4.0f / 2.0f},
        {ForceMode::VelocityChange, 4.0f},
    };
    for (const Case& c : cases) {
        auto* ball = place<SphereCollider>("Ball", {0.0f, 20.0f, 0.0f});
        auto* body = ball->gameObject()->addComponent<Rigidbody>();
        body->mass = 2.0f;
        body->useGravity = false;
        fixedSteps(1);
        body->addForce({4.0f, 0.0f, 0.0f}, c.mode);
        fixedSteps(1);
        EXPECT_NEAR(body->velocity().x, c.expected, 1e-4f) << int(c.mode);
        fixedSteps(1);  // a push lasts one step only
        EXPECT_NEAR(body->velocity().x, c.expected, 1e-4f) << int(c.mode);
        // The next ball is placed at the same spot, so this one has to be gone at once or the two
        // would collide.
        destroyImmediate(ball->gameObject());
    }

    auto* spinner = place<SphereCollider>("Spinner", {0.0f, 20.0f, 0.0f});
    auto* body = spinner->gameObject()->addComponent<Rigidbody>();
    body->useGravity = false;
    body->addTorque({0.0f, 0.0f, 2.0f}, ForceMode::VelocityChange);
    fixedSteps(1);
    EXPECT_NEAR(body->angularVelocity().z, 2.0f, 1e-3f);
    // Off-centre, an impulse both pushes and turns.
    body->addForceAtPosition({0.0f, 0.0f, 1.0f}, {1.0f, 20.0f, 0.0f}, ForceMode::Impulse);
    fixedSteps(1);
    // The mass is left at its default of 1, so an impulse of 1 gives 1 m/s. For the turn just the
    // direction is checked, as its size depends on the sphere's inertia.
    EXPECT_NEAR(body->velocity().z, 1.0f, 1e-3f);
    EXPECT_LT(body->angularVelocity().y, -0.1f);  // r x F = (1,0,0) x (0,0,1) = (0,-1,0)
}

TEST_F(PhysicsQueryTest, AKinematicBodyMovedStepByStepPushesWhatIsInItsWay) {
    auto* pusher = place<BoxCollider>("Pusher", {0.0f, 10.0f, 0.0f});
    auto* kinematic = pusher->gameObject()->addComponent<Rigidbody>();
    kinematic->isKinematic = true;
    // The ball's near side is at 1.2 - 0.5 = 0.7, 0.2 ahead of the pusher's face at 0.5. Without
    // gravity it stays at the pusher's height until it is met.
    auto* ball = place<SphereCollider>("Ball", {1.2f, 10.0f, 0.0f});
    ball->gameObject()->addComponent<Rigidbody>()->useGravity = false;
    fixedSteps(1);
    for (int i = 1; i <= 20; ++i) {
        // A new target is given before each step, 0.1 further on, so the pusher travels at 5 m/s
        // instead of jumping 2 m in one go.
        kinematic->movePosition({0.1f * float(i), 10.0f, 0.0f});
        fixedSteps(1);
    }
    EXPECT_NEAR(pusher->transform()->position().x, 2.0f, 1e-4f);
    EXPECT_GT(ball->transform()->position().x, 2.9f);  // kept ahead of the pusher's face at 2.5
    kinematic->moveRotation(Quaternion::euler(0.0f, 45.0f, 0.0f));
    fixedSteps(1);
    EXPECT_NEAR(pusher->transform()->eulerAngles().y, 45.0f, 1e-2f);
}

}  // namespace
}  // namespace qelt
