/*
 * Covers the 3D world as a whole: bodies falling and resting, ray queries and their filters, mesh
 * colliders, the layer matrix, and the delivery of contact and trigger events to C++ and Lua
 * receivers. Tests place colliders, add bodies to those that should move, run fixed steps and
 * compare positions or event lists. Colliders take up changed transforms during a step, on an
 * explicit sync, or at a query when automatic syncing is on, so the order of moving, stepping and
 * querying matters. Two small components defined midway act as receivers: one records events, the
 * other destroys what touches its object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/ICollisionHandler.h"
#include "engine/physics/ITriggerHandler.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "lua/LuaEnv.h"
#include "src/luahost/CollisionEvent3D.h"
#include "src/luahost/TriggerEvent3D.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace qelt {
namespace {

class PhysicsWorldTest : public PhysicsFixture {
protected:
    template <class C>
    C* place(const std::string& name, const Vector3& position) {
        GameObject* go = GameObject::create(name);
        // The collider is added to an object already in place. Set afterwards, the position would
        // not reach the queries until a step or a sync.
        go->transform()->setPosition(position);
        return go->addComponent<C>();
    }
    // A 20 x 1 x 20 slab whose top face is at y = 0.
    BoxCollider* floor() {
        auto* box = place<BoxCollider>("Floor", {0.0f, -0.5f, 0.0f});
        box->size = {20.0f, 1.0f, 20.0f};
        return box;
    }
};

// Dropped from 3 m, each shape comes to rest with its lowest point on the floor's top face.
TEST_F(PhysicsWorldTest, BodiesFallOntoTheFloorAndRestAtTheirHeight) {
    floor();
    auto* sphere = place<SphereCollider>("Sphere", {-4.0f, 3.0f, 0.0f});
    sphere->radius = 0.5f;
    sphere->gameObject()->addComponent<Rigidbody>();
    auto* box = place<BoxCollider>("Box", {0.0f, 3.0f, 0.0f});
    box->size = {1.0f, 2.0f, 1.0f};
    box->gameObject()->addComponent<Rigidbody>()->mass = 5.0f;
    auto* capsule = place<CapsuleCollider>("Capsule", {4.0f, 3.0f, 0.0f});
    capsule->radius = 0.5f;
    capsule->height = 2.0f;
    capsule->direction = 0;  // lying along X, so it rests on its side
    capsule->gameObject()->addComponent<Rigidbody>();

    // Ten steps are 0.2 s, enough to see the fall begin. With the 190 below the drop gets 4 s in
    // all, after which the heights are the sphere's radius, half the box's height and the lying
    // capsule's radius.
    fixedSteps(10);
    EXPECT_LT(sphere->transform()->position().y, 3.0f);  // moving at the fixed step already
    fixedSteps(190);

    EXPECT_NEAR(sphere->transform()->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(box->transform()->position().y, 1.0f, 0.02f);
    EXPECT_NEAR(capsule->transform()->position().y, 0.5f, 0.02f);
    // A straight drop must not drift sideways.
    EXPECT_NEAR(sphere->transform()->position().x, -4.0f, 1e-3f);
    EXPECT_NEAR(sphere->getComponent<Rigidbody>()->velocity().y, 0.0f, 0.05f);
}

TEST_F(PhysicsWorldTest, KinematicAndGravityFreeBodiesStayWhereTheyArePut) {
    auto* kinematic = place<SphereCollider>("Kinematic", {0.0f, 5.0f, 0.0f});
    kinematic->gameObject()->addComponent<Rigidbody>()->isKinematic = true;
    auto* floating = place<SphereCollider>("Floating", {3.0f, 5.0f, 0.0f});
    auto* body = floating->gameObject()->addComponent<Rigidbody>();
    body->useGravity = false;
    body->setVelocity({1.0f, 0.0f, 0.0f});
    fixedSteps(50);  // one second
    // Nothing may move the kinematic body, so its height is compared almost exactly. The floating
    // one is integrated: 3 + 1 m/s for 1 s gives 4, with a tolerance of one step's travel, 0.02.
    EXPECT_FLOAT_EQ(kinematic->transform()->position().y, 5.0f);
    EXPECT_NEAR(floating->transform()->position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(floating->transform()->position().x, 4.0f, 0.02f);
}

// A 2 m box centred at (0, 0, 5): its near face is the plane z = 4.
TEST_F(PhysicsWorldTest, RayHitsTheBoxAtTheComputedPointNormalAndDistance) {
    auto* box = place<BoxCollider>("Target", {0.0f, 0.0f, 5.0f});
    box->size = {2.0f, 2.0f, 2.0f};
    PhysicsWorld& world = PhysicsWorld::current();

    RaycastHit hit;
    // The direction has length 2 on purpose: the distance still comes back as 4, in world units
    // and not in multiples of the direction.
    ASSERT_TRUE(world.raycast({0.5f, 0.25f, 0.0f}, {0.0f, 0.0f, 2.0f}, hit));
    EXPECT_NEAR(hit.point.x, 0.5f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.25f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_EQ(hit.collider.get(), box);
    EXPECT_EQ(hit.gameObject(), box->gameObject());

    // From above, at 45 degrees onto the top face (y = 1) at (0, 1, 5).
    RaycastHit slanted;
    // The ray drops 2 to reach y = 1 and moves 2 forward to z = 5 on the way, so its length is the
    // diagonal of a 2 by 2 square, about 2.83.
    ASSERT_TRUE(world.raycast(Ray({0.0f, 3.0f, 3.0f}, {0.0f, -1.0f, 1.0f}), slanted));
    EXPECT_NEAR(slanted.point.z, 5.0f, 1e-3f);
    EXPECT_NEAR(slanted.normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(slanted.distance, 2.0f * std::sqrt(2.0f), 1e-3f);

    // One record serves all the misses; its collider must still be null after them, before the
    // longer segment fills it.
    RaycastHit none;
    EXPECT_FALSE(world.raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, none));       // aimed away
    EXPECT_FALSE(world.raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, none, 3.9f));  // too short
    EXPECT_FALSE(world.linecast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 3.5f}, none));
    EXPECT_TRUE(none.collider.isNull());
    EXPECT_TRUE(world.linecast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.5f}, none));

    // A moved object's collider follows at the next step, or at once with automatic syncing.
    box->transform()->setPosition({0.0f, 0.0f, 8.0f});
    // The query still finds the old near face at 4, since no step or sync has run since the move.
    ASSERT_TRUE(world.raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    world.autoSyncTransforms = true;
    // The box centred at 8 now has its near face at 7: the query itself brought the collider up to
    // date.
    ASSERT_TRUE(world.raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, hit));
    EXPECT_NEAR(hit.distance, 7.0f, 1e-3f);
    world.autoSyncTransforms = false;
    box->transform()->setPosition({0.0f, 0.0f, 9.0f});
    // With automatic syncing off again, this step is what carries the move to 9 into the world,
    // giving a near face at 8.
    fixedSteps(1);
    ASSERT_TRUE(world.raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f);
}

TEST_F(PhysicsWorldTest, RaysSkipMaskedLayersAndTriggersWhenAsked) {
    auto* near = place<BoxCollider>("Near", {0.0f, 0.0f, 3.0f});
    near->gameObject()->setLayer(8);
    auto* trigger = place<BoxCollider>("Trigger", {0.0f, 0.0f, 5.0f});
    trigger->isTrigger = true;
    auto* far = place<BoxCollider>("Far", {0.0f, 0.0f, 7.0f});
    // The unit boxes lie along one ray with near faces at 1, 2.5, 4.5 and 6.5. This one, on layer
    // 2, is the closest, so it answers whenever the mask lets it.
    auto* ignored = place<BoxCollider>("IgnoreRaycast", {0.0f, 0.0f, 1.5f});
    ignored->gameObject()->setLayer(2);
    PhysicsWorld& world = PhysicsWorld::current();
    const Vector3 origin{0.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f};

    struct Case {
        std::int32_t mask;
        QueryTriggerInteraction triggers;
        Collider* expected;
    };
    // Row by row the nearest candidate is filtered away. The default raycast layers leave out
    // layer 2, so Near answers instead of IgnoreRaycast; without layer 8 the trigger is next; with
    // triggers ignored Far remains. Nothing is on layer 9, so the last row is a miss.
    const Case cases[] = {
        {PhysicsWorld::kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, near},
        {PhysicsWorld::kAllLayers, QueryTriggerInteraction::UseGlobal, ignored},
        {~(1 << 8) & PhysicsWorld::kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, trigger},
        {~(1 << 8) & PhysicsWorld::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore, far},
        {1 << 8, QueryTriggerInteraction::Collide, near},
        {1 << 9, QueryTriggerInteraction::Collide, nullptr},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        EXPECT_EQ(world.raycast(origin, forward, hit, PhysicsWorld::kInfinity, c.mask, c.triggers),
                  c.expected != nullptr)
            << c.mask;
        // On a miss the collider stays null, so this comparison also holds for the row that
        // expects nullptr.
        EXPECT_EQ(hit.collider.get(), c.expected) << c.mask;
    }
    // With the flag off, a query that names no trigger mode passes the trigger and reaches Far.
    // The query for all hits below still lists the trigger, because it asks for Collide
    // explicitly.
    world.queriesHitTriggers = false;
    RaycastHit hit;
    world.raycast(origin, forward, hit, PhysicsWorld::kInfinity,
                  ~(1 << 8) & PhysicsWorld::kDefaultRaycastLayers);
    EXPECT_EQ(hit.collider.get(), far);

    const auto all =
        world.raycastAll(origin, forward, 100.0f, PhysicsWorld::kAllLayers, QueryTriggerInteraction::Collide);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].collider.get(), ignored);
    EXPECT_EQ(all[1].collider.get(), near);
    EXPECT_EQ(all[2].collider.get(), trigger);
    EXPECT_EQ(all[3].collider.get(), far);
    EXPECT_NEAR(all[3].distance, 6.5f, 1e-3f);

    // A destroyed collider is gone from the next query.
    destroyImmediate(near->gameObject());
    // Near was the one object on layer 8, so the result must be empty even though no step has run
    // since it was destroyed.
    EXPECT_TRUE(world.raycastAll(origin, forward, 100.0f, 1 << 8).empty());
}

// A ramp of two triangles from (0,0,0)-(4,0,0) up to height 2 at z = 4, and a tetrahedron hull.
TEST_F(PhysicsWorldTest, MeshCollidersAreHitAndCarryBodies) {
    auto* ramp = place<MeshCollider>("Ramp", {0.0f, 0.0f, 0.0f});
    // The mesh has four vertices, so index 99 points at none of them. Two triangles are kept,
    // which makes six indices.
    ramp->setMesh({{0, 0, 0}, {4, 0, 0}, {4, 2, 4}, {0, 2, 4}}, {0, 2, 1, 0, 3, 2, 0, 1, 99});
    EXPECT_EQ(ramp->triangles().size(), 6u);  // the triangle naming vertex 99 is dropped
    PhysicsWorld& world = PhysicsWorld::current();
    RaycastHit hit;
    // The ramp rises 2 over a run of 4, so at z = 2 its height is 1 and a ray from y = 5 travels
    // 4.
    ASSERT_TRUE(world.raycast({2.0f, 5.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);  // the ramp's height halfway up
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    // For that slope the unit normal has a y of 4 / sqrt(4 * 4 + 2 * 2) = 2 / sqrt(5), about
    // 0.894. The absolute value leaves open which way the face points.
    EXPECT_NEAR(std::abs(hit.normal.y), 2.0f / std::sqrt(5.0f), 1e-3f);

    // Scaling the object scales the mesh.
    ramp->transform()->setLocalScale({1.0f, 2.0f, 1.0f});
    // Syncing brings the new scale into the world without running a step. The doubled height puts
    // the hit at y = 2.
    world.syncTransforms();
    ASSERT_TRUE(world.raycast({2.0f, 5.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, hit));
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);

    floor();
    // At x = 8 the rock falls clear of the ramp, which ends at x = 4, and still lands on the
    // floor, which reaches to x = 10.
    auto* rock = place<MeshCollider>("Rock", {8.0f, 2.0f, 0.0f});
    rock->setMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3});
    rock->gameObject()->addComponent<Rigidbody>();
    fixedSteps(150);
    EXPECT_NEAR(rock->transform()->position().y, 0.0f, 0.05f);  // its base vertex plane on the floor
}

TEST_F(PhysicsWorldTest, ChangedColliderSettingsRebuildTheShape) {
    floor();
    auto* sphere = place<SphereCollider>("Growing", {0.0f, 1.0f, 0.0f});
    sphere->gameObject()->addComponent<Rigidbody>();
    fixedSteps(100);
    EXPECT_NEAR(sphere->transform()->position().y, 0.5f, 0.02f);
    // Setting the field is all the caller does; the world takes up the new radius while stepping.
    // The sphere then reaches 1 m into the floor and has to be pushed out until its centre is at
    // 1.5.
    sphere->radius = 1.5f;
    fixedSteps(100);
    EXPECT_NEAR(sphere->transform()->position().y, 1.5f, 0.03f);
}

TEST_F(PhysicsWorldTest, TheLayerMatrixLetsABodyFallThroughTheFloor) {
    BoxCollider* ground = floor();
    ground->gameObject()->setLayer(10);
    auto* ghost = place<SphereCollider>("Ghost", {0.0f, 2.0f, 0.0f});
    ghost->gameObject()->setLayer(9);
    ghost->gameObject()->addComponent<Rigidbody>();
    // A control on the default layer: it must still land, which shows that the floor itself is
    // solid and just the pair of layers 9 and 10 is ignored.
    auto* solid = place<SphereCollider>("Solid", {3.0f, 2.0f, 0.0f});
    solid->gameObject()->addComponent<Rigidbody>();
    PhysicsWorld& world = PhysicsWorld::current();
    world.ignoreLayerCollision(9, 10);
    // The pair is symmetric, so asking in the other order gives the same answer, and layer 9 still
    // collides with itself.
    EXPECT_TRUE(world.getIgnoreLayerCollision(10, 9));
    EXPECT_FALSE(world.getIgnoreLayerCollision(9, 9));
    fixedSteps(100);
    EXPECT_LT(ghost->transform()->position().y, -2.0f);
    EXPECT_NEAR(solid->transform()->position().y, 0.5f, 0.02f);
}

// Collects what the physics world delivers to one object.
class ContactLog : public Component, public ICollisionHandler, public ITriggerHandler {
    QELT_OBJECT(ContactLog)
public:
    ContactLog() = default;
    void OnCollisionEnter(const std::shared_ptr<Collision>& c) override { add("enter", c); }
    void OnCollisionStay(const std::shared_ptr<Collision>& c) override {
        // Stays are counted and not listed, because a resting contact repeats them step after step
        // and would swamp the list that tests compare as a whole.
        stays += 1;
        last = c;
    }
    void OnCollisionExit(const std::shared_ptr<Collision>& c) override { add("exit", c); }
    void OnTriggerEnter(Collider* other) override { events.push_back("trigger enter " + other->name()); }
    void OnTriggerStay(Collider*) override {}
    void OnTriggerExit(Collider* other) override { events.push_back("trigger exit " + other->name()); }

    void add(const std::string& what, const std::shared_ptr<Collision>& c) {
        // The record's object may be null, and the log then shows a question mark in place of a
        // name.
        events.push_back(what + " " + (c->gameObject ? c->gameObject->name() : std::string("?")));
        last = c;
    }
    std::vector<std::string> events;
    // Shared ownership keeps the last record readable after the event has been delivered.
    std::shared_ptr<Collision> last;
    int stays = 0;
};

TEST_F(PhysicsWorldTest, ContactsAndTriggersReachTheForwardersOfBothObjects) {
    BoxCollider* ground = floor();
    auto* ball = place<SphereCollider>("Ball", {0.0f, 2.0f, 0.0f});
    ball->gameObject()->addComponent<Rigidbody>();
    // A unit cube from y = 0.5 to 1.5, hanging clear of the floor. The ball falls into it and,
    // resting with its centre at 0.5, still overlaps it, so the trigger exit does not come until
    // the ball is lifted.
    auto* zone = place<BoxCollider>("Zone", {0.0f, 1.0f, 0.0f});
    zone->isTrigger = true;

    std::vector<std::string> seen;
    std::shared_ptr<Collision> record;
    auto* contacts = ball->gameObject()->addComponent<CollisionEvent3D>();
    contacts->addListener(
        [&](const std::string& name, const std::shared_ptr<Collision>& c) {
            seen.push_back(name + " " + c->gameObject->name());
            record = c;
        },
        true, false, true);
    auto* triggers = zone->gameObject()->addComponent<TriggerEvent3D>();
    triggers->addListener(
        [&](const std::string& name, Collider* other) { seen.push_back(name + " " + other->name()); }, true,
        false, true);
    // The floor has no body of its own, yet its receiver must be told of the contact too.
    auto* floorLog = ground->gameObject()->addComponent<ContactLog>();

    fixedSteps(100);
    ASSERT_EQ(seen, (std::vector<std::string>{"OnTriggerEnter Ball", "OnCollisionEnter Floor"}));
    ASSERT_TRUE(record);
    // Each side's record names the other side: the ball's listener gets the floor's collider, and
    // the floor's log gets the ball's.
    EXPECT_EQ(record->collider.get(), ground);
    EXPECT_GT(record->relativeVelocity.y, 1.0f);  // seen from the ball, the floor comes up at it
    ASSERT_EQ(floorLog->events, (std::vector<std::string>{"enter Ball"}));
    EXPECT_EQ(floorLog->last->collider.get(), ball);
    // The fall of 1.5 m takes roughly 28 of the 100 steps, so the rest leaves far more than ten
    // stays.
    EXPECT_GT(floorLog->stays, 10);

    // Lifting the ball away by its placement ends the contact at the next step.
    ball->transform()->setPosition({0.0f, 10.0f, 0.0f});
    fixedSteps(1);
    // The two enter events checked above are dropped. The exits fall in one step in no promised
    // order, hence the sort.
    seen.erase(seen.begin(), seen.begin() + 2);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"OnCollisionExit Floor", "OnTriggerExit Ball"}));
    EXPECT_EQ(floorLog->events.back(), "exit Ball");
    // From y = 10 the ball falls just a few centimetres in these steps, so any new entry would be
    // a repeated exit.
    fixedSteps(5);
    EXPECT_EQ(seen.size(), 2u);
}

// Removes whatever touches its object, at once, from inside the contact event.
class Crusher : public Component, public ICollisionHandler {
    QELT_OBJECT(Crusher)
public:
    Crusher() = default;
    void OnCollisionEnter(const std::shared_ptr<Collision>& c) override {
        // The object goes away while the world is still handing out events for this contact, so
        // delivery must not rely on both sides outliving a callback.
        destroyImmediate(c->gameObject.get());
    }
    void OnCollisionStay(const std::shared_ptr<Collision>&) override {}
    void OnCollisionExit(const std::shared_ptr<Collision>&) override {}
};

TEST_F(PhysicsWorldTest, ReceiversMayDestroyObjectsAndInactiveObjectsLeaveTheWorld) {
    BoxCollider* ground = floor();
    ground->gameObject()->addComponent<Crusher>();
    auto* doomed = place<SphereCollider>("Doomed", {0.0f, 1.0f, 0.0f});
    doomed->gameObject()->addComponent<Rigidbody>();
    doomed->gameObject()->addComponent<ContactLog>();  // a receiver on the side that goes away
    // The reference turns null once the object is destroyed, which a plain pointer cannot show.
    // The raw pointer doomed must not be used after the steps below.
    const Ref<GameObject> doomedObject = doomed->gameObject();
    fixedSteps(50);
    EXPECT_TRUE(doomedObject.isNull());

    // Deactivating the object takes its collider out of the world: the next ball falls past the
    // slab's underside at -1.
    ground->gameObject()->setActive(false);
    auto* faller = place<SphereCollider>("Faller", {0.0f, 1.0f, 0.0f});
    faller->gameObject()->addComponent<Rigidbody>();
    fixedSteps(50);
    EXPECT_LT(faller->transform()->position().y, -1.0f);
    RaycastHit hit;
    // The ray goes down at z = 5, over the slab but away from the falling ball, so a miss can only
    // mean that the floor is out of the world.
    EXPECT_FALSE(PhysicsWorld::current().raycast({0.0f, 10.0f, 5.0f}, {0.0f, -1.0f, 0.0f}, hit));
}

// The path scripts take: a listener added from Lua gets the contact record and reads its fields.
TEST_F(PhysicsWorldTest, AScriptListenerReadsTheContactRecord) {
    floor();
    auto* ball = place<SphereCollider>("Ball", {0.0f, 1.5f, 0.0f});
    ball->gameObject()->addComponent<Rigidbody>();
    ball->gameObject()->addComponent<CollisionEvent3D>();
    lua::LuaEnv env;
    env.set("ball", ball->gameObject());
    // The list is a Lua global so that the later evaluate call can read it. The listener turns the
    // fields into text at once, so nothing depends on the record after the event.
    env.doString(R"(
        seen = {}
        ball:GetComponent('CollisionEvent3D'):addListener(function(name, other)
            seen[#seen + 1] = string.format('%s %s %s %s', name, other.gameObject.name,
                tostring(other.collider.isTrigger), tostring(other.relativeVelocity.y > 0))
        end, true, false, true)
    )");
    fixedSteps(60);
    EXPECT_NEAR(env.evaluate<float>("return ball:GetComponent('Rigidbody').velocity.y"), 0.0f, 0.05f);
    ball->transform()->setPosition({0.0f, 5.0f, 0.0f});
    fixedSteps(1);
    // On entry the floor comes up at the falling ball, so its relative y velocity is positive. The
    // exit follows the lift from rest, and there it is not, hence the final false.
    EXPECT_EQ(env.evaluate<std::string>("return table.concat(seen, '|')"),
              "OnCollisionEnter Floor false true|OnCollisionExit Floor false false");
}

}  // namespace
}  // namespace qelt
