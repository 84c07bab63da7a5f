/*
 * Mirrors the scene's 3D colliders into a Bullet world, simulates it and answers ray and overlap
 * queries against it. enrol only records a collider; syncTransforms later builds, rebuilds, moves
 * or drops its Bullet body, and has to run before the simulation or a query can see the change.
 * step syncs, simulates, writes the poses and velocities of simulated bodies back to their
 * objects, then reports touching pairs. The queries share castRay and overlap, whose collectors
 * filter by layer and trigger and fill either a caller's fixed buffer or a growing vector. The
 * Body records are the state all of this shares, and Bullet objects point back to them.
 */
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/ContactTracker.h"
#include "engine/physics/FixedStepWorld.h"
#include "engine/physics/ICollisionHandler.h"
#include "engine/physics/ITriggerHandler.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace qelt {

namespace {

btVector3 toBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
Vector3 fromBt(const btVector3& v) {
    // The casts matter when Bullet is built with double precision, where btScalar is wider than
    // float and braces would refuse the narrowing.
    return {float(v.x()), float(v.y()), float(v.z())};
}
btQuaternion toBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion fromBt(const btQuaternion& q) {
    return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}

// Bullet needs a finite segment; this is far beyond any scene the engine draws.
constexpr float kLongestRay = 1.0e6f;
// Manifold points closer than this count as touching (Bullet keeps points a little apart).
constexpr btScalar kTouchDistance = btScalar(0.01);

// What the world remembers of one collider and the Bullet objects built for it.
struct Body {
    // When this turns null, queries pass the body over and the next sync erases the entry.
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;  // set only for the collider that carries it
    // Holds shape as its single child, shifted by the collider's center, so the body's own origin
    // stays at the object's position and poses can be copied across unchanged.
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> mesh;  // the triangles a concave mesh shape points into
    std::array<float, 8> signature{};      // the settings the shape was built from
    std::unique_ptr<btRigidBody> body;
    // False until a body matches the current settings; while it is false each sync tries to build
    // again.
    bool built = false;
    // True while Bullet's world holds a bare pointer to body, which then has to be removed from
    // the world before it is freed or replaced.
    bool inWorld = false;
    bool dynamic = false;
    // The placement last exchanged with the transform. It is read back from the transform after a
    // write, because the next sync compares exactly and takes a difference as a script's move.
    Vector3 lastPosition{};
    Quaternion lastRotation{};
    Vector3 lastScale{};
    // Taken at the end of the sync, because by the time contacts are gathered the solver has
    // already changed the velocities. It is zero for bodies that are not simulated.
    Vector3 velocityBeforeStep{};
};

// The settings a collider's shape is built from: a change to any of them rebuilds the body.
std::array<float, 8> shapeSignature(Collider& collider, bool dynamic) {
    const Vector3 c = collider.center;
    // The first number tags the kind of collider, so a sphere and a box with equal numbers after
    // it still differ.
    if (auto* box = dynamic_cast<BoxCollider*>(&collider))
        return {1, box->size.x, box->size.y, box->size.z, c.x, c.y, c.z, 0};
    if (auto* sphere = dynamic_cast<SphereCollider*>(&collider))
        return {2, sphere->radius, 0, 0, c.x, c.y, c.z, 0};
    if (auto* capsule = dynamic_cast<CapsuleCollider*>(&collider))
        return {3, capsule->radius, capsule->height, float(capsule->direction), c.x, c.y, c.z, 0};
    // The mesh version stands in for comparing all vertices. The third number joins convex with
    // dynamic, the same test makeShape uses to choose between hull and triangles.
    if (auto* mesh = dynamic_cast<MeshCollider*>(&collider))
        return {4, float(mesh->meshVersion()), float(mesh->convex || dynamic), 0, c.x, c.y, c.z, 0};
    // An unknown kind of collider ends here, and makeShape gives it no shape either, so it never
    // gets a body.
    return {};
}

// Builds the shape of a collider into body (which keeps any mesh data the shape points into);
// false when the collider has nothing to collide with.
bool makeShape(Collider& collider, Body& body, bool dynamic) {
    body.mesh.reset();
    body.shape.reset();
    if (auto* box = dynamic_cast<BoxCollider*>(&collider)) {
        // Bullet takes half extents: a size of (2, 4, 6) becomes (1, 2, 3).
        body.shape = std::make_unique<btBoxShape>(toBt(box->size * 0.5f));
    } else if (auto* sphere = dynamic_cast<SphereCollider*>(&collider)) {
        body.shape = std::make_unique<btSphereShape>(std::max(sphere->radius, 0.0f));
    } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(&collider)) {
        const float radius = std::max(capsule->radius, 0.0f);
        // Bullet's capsule height leaves out the two round caps. Height 2 with radius 0.5 leaves a
        // cylinder of 1; height 1 with radius 0.8 would leave -0.6, which is held at 0 and gives a
        // plain sphere.
        const float cylinder = std::max(capsule->height - 2.0f * radius, 0.0f);
        switch (capsule->direction) {
            case 0:
                body.shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
                break;
            case 2:
                body.shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
                break;
            // Direction 1 and any unexpected value stand the capsule along y, the axis of Bullet's
            // plain capsule.
            default:
                body.shape = std::make_unique<btCapsuleShape>(radius, cylinder);
                break;
        }
    } else if (auto* mesh = dynamic_cast<MeshCollider*>(&collider)) {
        const auto& vertices = mesh->vertices();
        const auto& triangles = mesh->triangles();
        // Bullet's triangle mesh shape is meant for bodies that are not simulated, so a dynamic
        // body gets the convex hull of its vertices even when convex is off.
        if (mesh->convex || dynamic) {
            if (vertices.empty()) return false;
            auto hull = std::make_unique<btConvexHullShape>();
            // Passing false puts off the bounds, which are then computed once after the loop
            // instead of after each point.
            for (const Vector3& v : vertices) hull->addPoint(toBt(v), false);
            hull->recalcLocalAabb();
            body.shape = std::move(hull);
        } else {
            if (triangles.empty()) return false;
            body.mesh = std::make_unique<btTriangleMesh>();
            // The bound i + 2 drops an incomplete last triangle: 7 indices give two triangles and
            // the seventh is ignored.
            for (std::size_t i = 0; i + 2 < triangles.size(); i += 3)
                body.mesh->addTriangle(toBt(vertices[std::size_t(triangles[i])]),
                                       toBt(vertices[std::size_t(triangles[i + 1])]),
                                       toBt(vertices[std::size_t(triangles[i + 2])]));
            // The shape keeps only a pointer to the triangles, so body.mesh has to live as long as
            // it does.
            body.shape = std::make_unique<btBvhTriangleMeshShape>(body.mesh.get(), true);
        }
    }
    return body.shape != nullptr;
}

// The pointer is set when syncTransforms builds a body. It stays valid while the list grows or
// shrinks, because each Body is allocated on its own and only its owning pointer moves.
Body* bodyOf(const btCollisionObject* object) {
    return object ? static_cast<Body*>(object->getUserPointer()) : nullptr;
}

// An explicit choice in the query wins; only UseGlobal looks at the world's queriesHitTriggers
// setting.
bool countsTrigger(QueryTriggerInteraction triggers, bool global) {
    return triggers == QueryTriggerInteraction::Collide ||
           (triggers == QueryTriggerInteraction::UseGlobal && global);
}

// Keeps the colliders a query may see: in the layer mask, and triggers only when asked.
bool queryAccepts(const btCollisionObject* object, std::int32_t layerMask, bool hitTriggers) {
    Body* body = bodyOf(object);
    Collider* collider = body ? body->collider.get() : nullptr;
    if (!collider) return false;
    if (collider->isTrigger && !hitTriggers) return false;
    const int layer = collider->gameObject()->layer();
    // The range is checked before the shift, since shifting by a negative or too large count is
    // undefined. With mask 5 (binary 101), layer 2 gives 5 >> 2 = 1 and passes, while layer 1
    // gives 2, whose lowest bit is 0, and fails.
    return layer >= 0 && layer < PhysicsWorld::kLayerCount && (std::uint32_t(layerMask) >> layer) & 1u;
}

// Keeps the nearest hit of each collider along a ray, nearest first, in a buffer of fixed
// capacity (or one that grows); once the buffer is full the ray ends at its farthest kept hit,
// so a capacity of one is the nearest-hit query.
struct HitCollector : btCollisionWorld::RayResultCallback {
    HitCollector(const btVector3& from, const btVector3& to, float length, std::int32_t mask, bool triggers,
                 RaycastHit* buffer, std::size_t capacity, std::vector<RaycastHit>* grow)
        : from(from),
          to(to),
          length(length),
          layerMask(mask),
          hitTriggers(triggers),
          hits(buffer),
          capacity(capacity),
          grow(grow) {}

    // Takes the place of Bullet's own group and mask test, so the body's filter groups play no
    // part in a ray query.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return queryAccepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), layerMask,
                            hitTriggers);
    }

    // Bullet calls this for each crossing, in no promised order, and cuts the ray at the fraction
    // returned. The method keeps hits[0..count) sorted by distance with one entry per collider, by
    // insertion. Returning an unchanged m_closestHitFraction leaves the rest of the ray open.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        const btCollisionObject* object = result.m_collisionObject;
        Collider* collider = bodyOf(object)->collider.get();
        // The fraction runs from 0 to 1 along the segment: 0.25 of a length of 40 is a distance of
        // 10.
        const float distance = float(result.m_hitFraction) * length;
        // A mesh is crossed at several triangles: only the collider's nearest one counts.
        std::size_t at = 0;
        while (at < count && hits[at].collider.get() != collider) ++at;
        // A nearer crossing of a kept collider moves its entry forward. With A at 3 and B at 5, a
        // crossing of B at 2 swaps them, so A is preserved in the second slot and B's first slot
        // is overwritten below.
        if (at < count) {
            if (distance >= hits[at].distance) return m_closestHitFraction;
            for (; at > 0 && hits[at - 1].distance > distance; --at) std::swap(hits[at], hits[at - 1]);
        } else {
            if (count == capacity && !growOne()) {
                // With room for two and hits at 3 and 5, a hit at 6 is dropped, while one at 4
                // pushes out the 5 and leaves 3 and 4.
                if (count == 0 || distance >= hits[count - 1].distance) return m_closestHitFraction;
                --count;  // the farthest kept hit gives way
            }
            at = count++;
            // Slides farther entries up one slot to open a gap at the sorted place; entries at an
            // equal distance stay ahead of the new one.
            for (; at > 0 && hits[at - 1].distance > distance; --at) hits[at] = hits[at - 1];
        }
        RaycastHit& hit = hits[at];
        // A normal given in the object's own space is turned by the body's rotation, so callers
        // get world space in both cases.
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        btVector3 point;
        point.setInterpolate3(from, to, result.m_hitFraction);
        hit.point = fromBt(point);
        hit.normal = fromBt(normal.normalized());
        hit.distance = distance;
        hit.collider = collider;
        m_collisionObject = object;
        // Only a full fixed buffer shortens the ray, as nothing beyond its last entry could be
        // kept. A growing vector is full after each new hit too, but wants the farther ones, so it
        // is left out.
        if (count == capacity && !grow) m_closestHitFraction = btScalar(hits[count - 1].distance / length);
        return m_closestHitFraction;
    }

    // Adds one slot and fetches the data pointer again, since growing the vector may move its
    // storage. False means the buffer is fixed.
    bool growOne() {
        if (!grow) return false;
        grow->emplace_back();
        hits = grow->data();
        capacity = grow->size();
        return true;
    }

    btVector3 from, to;
    float length;
    std::int32_t layerMask;
    bool hitTriggers;
    RaycastHit* hits;
    std::size_t capacity;
    std::vector<RaycastHit>* grow;
    std::size_t count = 0;
};

// Collects the colliders a probe shape touches, once each.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    OverlapCollector(const btCollisionObject* probe, std::int32_t mask, bool triggers, Collider** buffer,
                     std::size_t capacity, std::vector<Collider*>* grow)
        : probe(probe),
          layerMask(mask),
          hitTriggers(triggers),
          found(buffer),
          capacity(capacity),
          grow(grow) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return queryAccepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), layerMask,
                            hitTriggers);
    }

    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Bullet may hand over the pair in either order, so the collider's object is whichever one
        // is not the probe.
        const btCollisionObject* object =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        Collider* collider = bodyOf(object)->collider.get();
        // One collider can yield several contact points, and each arrives as a separate call.
        for (std::size_t i = 0; i < count; ++i)
            if (found[i] == collider) return 0;
        if (count == capacity) {
            // A full fixed buffer silently drops further colliders; the count returned then equals
            // the capacity and does not tell how many were left out.
            if (!grow) return 0;
            grow->push_back(nullptr);
            found = grow->data();
            capacity = grow->size();
        }
        found[count++] = collider;
        return 0;
    }

    const btCollisionObject* probe;
    std::int32_t layerMask;
    bool hitTriggers;
    Collider** found;
    std::size_t capacity;
    std::vector<Collider*>* grow;
    std::size_t count = 0;
};

// Pairs of colliders whose layers the matrix keeps apart never reach the narrow phase.
struct LayerFilter : btOverlapFilterCallback {
    explicit LayerFilter(const PhysicsWorld& w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        // Installing a filter replaces Bullet's default group test, so it is repeated here. It is
        // what keeps static and kinematic bodies from pairing with one another.
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
            !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return false;
        Body* ba = bodyOf(static_cast<const btCollisionObject*>(a->m_clientObject));
        Body* bb = bodyOf(static_cast<const btCollisionObject*>(b->m_clientObject));
        Collider* ca = ba ? ba->collider.get() : nullptr;
        Collider* cb = bb ? bb->collider.get() : nullptr;
        // A body whose collider is gone forms no new pairs while it waits to be erased.
        if (!ca || !cb) return false;
        return !world.getIgnoreLayerCollision(ca->gameObject()->layer(), cb->gameObject()->layer());
    }
    const PhysicsWorld& world;
};

// What the contact tracker needs to know of the 3D world.
struct Contacts3D {
    using Collider = qelt::Collider;
    using Velocity = Vector3;
    using Record = Collision;
    using TriggerHandler = ITriggerHandler;
    using CollisionHandler = ICollisionHandler;
    static constexpr std::array triggerCalls{
        &ITriggerHandler::OnTriggerEnter, &ITriggerHandler::OnTriggerStay, &ITriggerHandler::OnTriggerExit};
    static constexpr std::array collisionCalls{&ICollisionHandler::OnCollisionEnter,
                                               &ICollisionHandler::OnCollisionStay,
                                               &ICollisionHandler::OnCollisionExit};
};
using Contacts = ContactTracker<Contacts3D>;

}  // namespace

struct PhysicsWorld::Impl {
    explicit Impl(const PhysicsWorld& world)
        : dispatcher(&configuration),
          dynamics(&dispatcher, &broadphase, &solver, &configuration),
          filter(world) {
        // Bullet keeps the address only, so filter has to be a member that stays in place.
        dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    }
    // Bodies are taken out while both they and the world exist. The list is destroyed before
    // dynamics, whose own destructor walks the objects still registered and would reach freed
    // ones.
    ~Impl() {
        for (auto& body : bodies)
            if (body->inWorld) dynamics.removeRigidBody(body->body.get());
    }

    // The order of these members matters: the dispatcher is built from the configuration, and the
    // world from the dispatcher, broadphase and solver, so each has to be constructed before, and
    // destroyed after, what uses it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics;
    LayerFilter filter;
    std::vector<std::unique_ptr<Body>> bodies;
    Contacts contacts;

    static bool applyMoves(Rigidbody& rigidbody, Body& b, Transform& t);
    static void applyPushes(Rigidbody& rigidbody, btRigidBody& body);
};

// Scripted moves: a kinematic body keeps its last pose as the start of the step, so the
// simulation sweeps it to the target (and what it meets is pushed); a simulated one is put there.
bool PhysicsWorld::Impl::applyMoves(Rigidbody& rigidbody, Body& b, Transform& t) {
    if (!rigidbody.hasMovePosition_ && !rigidbody.hasMoveRotation_) return false;
    // Starting from the current pose keeps the half that was not asked for: a position move alone
    // leaves the rotation as it was.
    btTransform pose = b.body->getWorldTransform();
    if (rigidbody.hasMovePosition_) pose.setOrigin(toBt(rigidbody.movePosition_));
    if (rigidbody.hasMoveRotation_) pose.setRotation(toBt(rigidbody.moveRotation_.normalized()));
    rigidbody.hasMovePosition_ = rigidbody.hasMoveRotation_ = false;
    b.body->setWorldTransform(pose);
    // Bullet derives a kinematic body's velocity from the gap between its interpolation pose and
    // its world pose. Moving 0.1 in a step of 0.02 seconds gives 5 units a second. A simulated
    // body has both set, so the jump adds no motion.
    if (b.dynamic) b.body->setInterpolationWorldTransform(pose);
    b.body->activate(true);
    t.setPositionAndRotation(fromBt(pose.getOrigin()), fromBt(pose.getRotation()));
    // Recording the new placement keeps the next sync from taking this move for a script's
    // placement, which would close the gap that the velocity is derived from.
    b.lastPosition = t.position();
    b.lastRotation = t.rotation();
    return true;
}

// Velocities set by scripts, then the forces and impulses gathered since the last step.
void PhysicsWorld::Impl::applyPushes(Rigidbody& rigidbody, btRigidBody& body) {
    if (rigidbody.velocityChanged_) {
        body.setLinearVelocity(toBt(rigidbody.velocity_));
        rigidbody.velocityChanged_ = false;
        // A sleeping body is skipped by the simulation, so without waking it the new velocity
        // would have no effect.
        body.activate(true);
    }
    if (rigidbody.angularVelocityChanged_) {
        body.setAngularVelocity(toBt(rigidbody.angularVelocity_));
        rigidbody.angularVelocityChanged_ = false;
        body.activate(true);
    }
    const btScalar mass = body.getMass();
    if (Rigidbody::Push& f = rigidbody.force_; f.any) {
        // Multiplying by the mass makes an acceleration independent of it: an acceleration of 3 on
        // a mass of 2 is a force of 6, which speeds the body up by 3 again.
        body.applyCentralForce(toBt(f.force + f.acceleration * float(mass)));
        body.applyCentralImpulse(toBt(f.impulse + f.velocityChange * float(mass)));
        // A query between steps can run this too. Bullet holds the force until its next simulation
        // step, so clearing here keeps a later sync from adding it twice.
        f.clear();
        body.activate(true);
    }
    if (Rigidbody::Push& r = rigidbody.torque_; r.any) {
        // Torques that ignore the inertia are turned into real ones through the inertia tensor.
        body.updateInertiaTensor();
        // The tensor is refreshed first because placing a body with setWorldTransform turns it
        // without updating the stored world tensor.
        const btMatrix3x3& inverse = body.getInvInertiaTensorWorld();
        const btMatrix3x3 inertia =
            inverse.determinant() != 0 ? inverse.inverse() : btMatrix3x3::getIdentity();
        body.applyTorque(toBt(r.force) + inertia * toBt(r.acceleration));
        body.applyTorqueImpulse(toBt(r.impulse) + inertia * toBt(r.velocityChange));
        r.clear();
        body.activate(true);
    }
}

PhysicsWorld& PhysicsWorld::current() {
    return fixedStepWorld<PhysicsWorld>();
}

// Impl receives this world while it is still being constructed, which works because the layer
// filter only stores the reference.
PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<Impl>(*this)), engine_(engine) {
    impl_->dynamics.setGravity(toBt(gravity_));
}

// Defined here, where Impl is a complete type, as the unique_ptr needs that to delete it.
PhysicsWorld::~PhysicsWorld() = default;

// No Bullet object is made yet. Setting enrolled_ makes the next query sync even when
// autoSyncTransforms is off, so a new collider can be hit before the next step.
void PhysicsWorld::enrol(Collider* collider) {
    enrolled_ = true;
    auto body = std::make_unique<Body>();
    body->collider = collider;
    impl_->bodies.push_back(std::move(body));
}

void PhysicsWorld::setGravity(const Vector3& gravity) {
    gravity_ = gravity;
    // Bullet passes the new value on to its active simulated bodies, including those with
    // useGravity off; the sync that opens the next step gives each body its own gravity again.
    impl_->dynamics.setGravity(toBt(gravity));
}

void PhysicsWorld::ignoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!layers_.set(layer1, layer2, ignore)) return;
    // Pairs already found stay cached in the broadphase; drop them so the matrix applies at once.
    for (auto& body : impl_->bodies)
        if (body->inWorld)
            impl_->dynamics.getPairCache()->cleanProxyFromPairs(body->body->getBroadphaseHandle(),
                                                                &impl_->dispatcher);
}

bool PhysicsWorld::getIgnoreLayerCollision(int layer1, int layer2) const {
    return layers_.ignores(layer1, layer2);
}

// With autoSyncTransforms off and nothing newly enrolled, a query sees the placements of the last
// sync, and a transform moved since then is not noticed.
void PhysicsWorld::syncForQuery() {
    if (autoSyncTransforms || enrolled_) syncTransforms();
}

// Handles each collider in a fixed order: drop it if dead, discard an outdated body, build, enter
// or leave the world, then apply flags, scale, placement, scripted moves and pushes. The later
// stages rely on a body that the earlier ones have made current.
void PhysicsWorld::syncTransforms() {
    enrolled_ = false;
    auto& dynamics = impl_->dynamics;
    auto& bodies = impl_->bodies;
    for (std::size_t i = 0; i < bodies.size();) {
        Body& b = *bodies[i];
        Collider* collider = b.collider.get();
        GameObject* go = collider && !collider->isBeingDestroyed() ? collider->gameObject() : nullptr;
        if (!go || go->isDestroyed()) {
            if (b.inWorld) dynamics.removeRigidBody(b.body.get());
            bodies.erase(bodies.begin() + std::ptrdiff_t(i));
            continue;
        }
        // The index advances only for entries that stay. Erasing slides the next entry into the
        // same slot, which is then looked at in the next round.
        ++i;
        // The first collider of an object carries its rigidbody; a later one follows the object.
        Rigidbody* rigidbody = go->getComponent<Rigidbody>();
        // A later collider on the same object therefore gets a body of mass 0, moved by the
        // placement check below whenever the object moves.
        if (rigidbody && go->getComponent<Collider>() != collider) rigidbody = nullptr;
        const bool dynamic = rigidbody && !rigidbody->isKinematic;
        // Bullet reads a mass of 0 as static, so a simulated body is held at 0.0001 or more.
        const float mass = dynamic ? std::max(rigidbody->mass, 1e-4f) : 0.0f;
        const auto signature = shapeSignature(*collider, dynamic);
        // The mass is compared with a relative tolerance because Bullet stores its inverse, and
        // reading it back can round. A mass of 10 allows a difference of 0.001.
        if (b.built && (b.rigidbody.get() != rigidbody || b.dynamic != dynamic || b.signature != signature ||
                        (dynamic && std::abs(float(b.body->getMass()) - mass) > 1e-4f * mass))) {
            if (dynamic && b.dynamic) rigidbody->velocity_ = fromBt(b.body->getLinearVelocity());
            if (b.inWorld) dynamics.removeRigidBody(b.body.get());
            b.inWorld = false;
            b.built = false;
        }
        Transform* t = go->transform();
        const Vector3 position = t->position();
        const Quaternion rotation = t->rotation();
        const Vector3 scale = t->lossyScale();
        if (!b.built) {
            b.signature = signature;
            // The entry stays in the list without a body, so a mesh that has no triangles yet gets
            // one at the first sync after it is filled.
            if (!makeShape(*collider, b, dynamic)) continue;
            // One child needs no tree of its own; the tree would cost a ray query an allocation.
            b.compound = std::make_unique<btCompoundShape>(false, 1);
            // For a simulated body the centre of mass is the compound's origin, so it lies at the
            // object's position and not at the collider's center.
            b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), toBt(collider->center)),
                                      b.shape.get());
            // Scaling comes after the child is added, since it stretches the child's offset as
            // well as its size: a center of 1 at scale 2 sits at 2. It comes before the inertia,
            // which depends on the final size.
            b.compound->setLocalScaling(toBt(scale));
            btVector3 inertia(0, 0, 0);
            if (dynamic) b.compound->calculateLocalInertia(mass, inertia);
            // There is no motion state, so the start pose is taken from info, and step reads poses
            // straight from the body.
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.compound.get(), inertia);
            info.m_startWorldTransform = btTransform(toBt(rotation), toBt(position));
            b.body = std::make_unique<btRigidBody>(info);
            b.body->setUserPointer(&b);
            // A mass of 0 alone would make the body static. The kinematic flag lets Bullet derive
            // its velocity from its moves, and it may never fall asleep, or those moves would be
            // skipped.
            if (rigidbody && !dynamic) {
                b.body->setCollisionFlags(b.body->getCollisionFlags() |
                                          btCollisionObject::CF_KINEMATIC_OBJECT);
                b.body->setActivationState(DISABLE_DEACTIVATION);
            }
            b.rigidbody = rigidbody;
            b.dynamic = dynamic;
            b.built = true;
            b.lastPosition = position;
            b.lastRotation = rotation;
            b.lastScale = scale;
            if (dynamic) {
                // The new body takes over the velocities held by the rigidbody, so a rebuild does
                // not bring it to rest.
                b.body->setLinearVelocity(toBt(rigidbody->velocity_));
                b.body->setAngularVelocity(toBt(rigidbody->angularVelocity_));
            }
        }
        const bool active = go->activeInHierarchy();
        // An inactive object's body leaves the world but stays built, so activating it again costs
        // no new shape. A body built just above also enters the world here.
        if (active != b.inWorld) {
            if (active)
                dynamics.addRigidBody(b.body.get());
            else
                dynamics.removeRigidBody(b.body.get());
            b.inWorld = active;
        }
        // The trigger setting is refreshed at every sync and so needs no place in the signature. A
        // trigger still produces contacts, but Bullet does not push the bodies apart.
        int flags = b.body->getCollisionFlags();
        flags = collider->isTrigger ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE
                                    : flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        b.body->setCollisionFlags(flags);
        if (scale != b.lastScale) {
            b.compound->setLocalScaling(toBt(scale));
            b.lastScale = scale;
            // Refreshes the bounds at once, so that a query made before the next step already
            // finds the body at its new size.
            if (b.inWorld) dynamics.updateSingleAabb(b.body.get());
        }
        // A placement that differs from what the simulation last wrote was set by a script:
        // the body jumps there.
        if (position != b.lastPosition || rotation != b.lastRotation) {
            b.body->setWorldTransform(btTransform(toBt(rotation), toBt(position)));
            // Setting both poses leaves no gap between them, so a kinematic body placed this way
            // gains no velocity from the jump, unlike one moved through applyMoves.
            b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
            b.body->activate(true);
            b.lastPosition = position;
            b.lastRotation = rotation;
            if (b.inWorld) dynamics.updateSingleAabb(b.body.get());
        }
        // Runs after the placement check, so a requested move starts from the synced pose and wins
        // over a transform changed in the same frame.
        if (rigidbody && Impl::applyMoves(*rigidbody, b, *t) && b.inWorld)
            dynamics.updateSingleAabb(b.body.get());
        if (dynamic) {
            // Has to follow addRigidBody, which gives a simulated body the world's gravity and
            // would undo a zero set earlier.
            b.body->setGravity(rigidbody->useGravity ? toBt(gravity_) : btVector3(0, 0, 0));
            Impl::applyPushes(*rigidbody, *b.body);
        }
        b.velocityBeforeStep = dynamic ? fromBt(b.body->getLinearVelocity()) : Vector3{};
    }
}

// Advances the world by one step. With zero seconds or less the simulation is skipped, but the
// sync, the write-back and the contact report still run.
void PhysicsWorld::step(float seconds) {
    syncTransforms();
    // Zero sub-steps make Bullet take the whole time as a single step: 0.02 is simulated as 0.02
    // and not split into its default ticks of 1/60.
    if (seconds > 0.0f) impl_->dynamics.stepSimulation(seconds, 0);

    // Simulated bodies carry their objects.
    for (auto& bp : impl_->bodies) {
        Body& b = *bp;
        // Static and kinematic bodies follow their transforms, so only simulated ones are written
        // back.
        if (!b.inWorld || !b.dynamic) continue;
        Collider* collider = b.collider.get();
        if (!collider) continue;
        const btTransform& pose = b.body->getWorldTransform();
        Transform* t = collider->gameObject()->transform();
        t->setPositionAndRotation(fromBt(pose.getOrigin()), fromBt(pose.getRotation()));
        b.lastPosition = t->position();
        b.lastRotation = t->rotation();
        if (Rigidbody* rigidbody = b.rigidbody.get()) {
            rigidbody->velocity_ = fromBt(b.body->getLinearVelocity());
            rigidbody->angularVelocity_ = fromBt(b.body->getAngularVelocity());
        }
    }

    // Touching pairs of this step, against those of the last one.
    Contacts& contacts = impl_->contacts;
    contacts.begin();
    btDispatcher& dispatcher = impl_->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        // A manifold can exist while only the bounding boxes overlap, so at least one of its
        // points has to be close enough to count.
        bool touching = false;
        for (int p = 0; p < manifold->getNumContacts() && !touching; ++p)
            touching = manifold->getContactPoint(p).getDistance() <= kTouchDistance;
        if (!touching) continue;
        Body* b0 = bodyOf(manifold->getBody0());
        Body* b1 = bodyOf(manifold->getBody1());
        if (!b0 || !b1 || !b0->collider || !b1->collider) continue;
        contacts.touch(b0->collider.get(), b1->collider.get(), b0->velocityBeforeStep,
                       b1->velocityBeforeStep);
    }

    // Comes last, when objects already have their new placement and no loop is walking the bodies
    // or manifolds, so code called from here may enrol a collider, which appends to the list.
    contacts.dispatch(engine_);
}

int PhysicsWorld::castRay(const Vector3& origin, const Vector3& direction, float maxDistance,
                          std::int32_t layerMask, QueryTriggerInteraction triggers, RaycastHit* buffer,
                          std::size_t capacity, std::vector<RaycastHit>* grow) {
    const Vector3 dir = direction.normalized();
    // The negated comparison also turns away a distance that is not a number. A zero direction has
    // no ray to follow, and a fixed buffer of size 0 could hold nothing.
    if (dir == Vector3::zero || !(maxDistance > 0.0f) || (capacity == 0 && !grow)) return 0;
    syncForQuery();
    // An infinite distance is cut to kLongestRay, which keeps the end point finite; hit distances
    // are scaled by this same length.
    const float length = std::min(maxDistance, kLongestRay);
    const btVector3 from = toBt(origin);
    const btVector3 to = toBt(origin + dir * length);
    HitCollector collector(from, to, length, layerMask, countsTrigger(triggers, queriesHitTriggers), buffer,
                           capacity, grow);
    impl_->dynamics.rayTest(from, to, collector);
    if (grow) grow->resize(collector.count);
    return int(collector.count);
}

bool PhysicsWorld::raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, std::int32_t layerMask, QueryTriggerInteraction triggers) {
    RaycastHit nearest;
    // With a capacity of one, each accepted hit shortens the ray to itself, so what remains is the
    // nearest. On a miss the caller's hit is left untouched.
    if (castRay(origin, direction, maxDistance, layerMask, triggers, &nearest, 1, nullptr) == 0) return false;
    hit = nearest;
    return true;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vector3& origin, const Vector3& direction,
                                                 float maxDistance, std::int32_t layerMask,
                                                 QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> hits;
    // Starts from a capacity of 0, so every new collider adds a slot, and the result comes out
    // sorted nearest first.
    castRay(origin, direction, maxDistance, layerMask, triggers, nullptr, 0, &hits);
    return hits;
}

int PhysicsWorld::raycastNonAlloc(const Vector3& origin, const Vector3& direction,
                                  std::span<RaycastHit> results, float maxDistance, std::int32_t layerMask,
                                  QueryTriggerInteraction triggers) {
    // When more colliders are hit than fit, the nearest ones are kept; an empty span gives 0.
    return castRay(origin, direction, maxDistance, layerMask, triggers, results.data(), results.size(),
                   nullptr);
}

bool PhysicsWorld::linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, std::int32_t layerMask,
                            QueryTriggerInteraction triggers) {
    // The unnormalised span serves as both direction and length: (3, 4, 0) casts over a distance
    // of 5. Equal end points give a zero direction, hence no hit.
    const Vector3 span = end - start;
    return raycast(start, span, hit, span.magnitude(), layerMask, triggers);
}

// A shape standing in the world for one overlap query.
struct PhysicsWorld::Probe {
    // Not owned: the callers keep the shape on their stack for the length of the query.
    btCollisionShape* shape;
    btTransform pose;
};

int PhysicsWorld::overlap(const Probe& probe, std::int32_t layerMask, QueryTriggerInteraction triggers,
                          Collider** buffer, std::size_t capacity, std::vector<Collider*>* grow) {
    syncForQuery();
    // The probe is never added to the world, so it needs no removal and no other query can meet
    // it.
    btCollisionObject object;
    object.setCollisionShape(probe.shape);
    object.setWorldTransform(probe.pose);
    OverlapCollector collector(&object, layerMask, countsTrigger(triggers, queriesHitTriggers), buffer,
                               capacity, grow);
    impl_->dynamics.contactTest(&object, collector);
    if (grow) grow->resize(collector.count);
    return int(collector.count);
}

namespace {

// A box with extents (-1, 2, 3) is treated as (1, 2, 3), since the sign of an extent carries no
// meaning.
btVector3 halfSizes(const Vector3& v) {
    return {std::abs(v.x), std::abs(v.y), std::abs(v.z)};
}

btTransform placedAt(const Vector3& position, const Quaternion& rotation = Quaternion::identity) {
    return btTransform(toBt(rotation), toBt(position));
}

// Bullet's capsule stands along y: turn it onto the segment's direction.
btTransform capsulePose(const Vector3& point0, const Vector3& point1) {
    const btVector3 axis = toBt(point1 - point0);
    const btVector3 up(0, 1, 0);
    btQuaternion turn = btQuaternion::getIdentity();
    // When the points coincide there is no direction to normalise, so the capsule keeps its
    // upright pose; its height is then 0 and it acts as a sphere.
    if (axis.length2() > SIMD_EPSILON) turn = shortestArcQuat(up, axis.normalized());
    // Bullet centres the capsule on its origin, so it is placed midway: points at y 0 and y 4 give
    // a centre at y 2.
    return btTransform(turn, toBt((point0 + point1) * 0.5f));
}

}  // namespace

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vector3& position, float radius,
                                                   std::int32_t layerMask, QueryTriggerInteraction triggers) {
    std::vector<Collider*> found;
    btSphereShape sphere(std::max(radius, 0.0f));
    overlap({&sphere, placedAt(position)}, layerMask, triggers, nullptr, 0, &found);
    return found;
}

int PhysicsWorld::overlapSphereNonAlloc(const Vector3& position, float radius, std::span<Collider*> results,
                                        std::int32_t layerMask, QueryTriggerInteraction triggers) {
    btSphereShape sphere(std::max(radius, 0.0f));
    return overlap({&sphere, placedAt(position)}, layerMask, triggers, results.data(), results.size(),
                   nullptr);
}

bool PhysicsWorld::checkSphere(const Vector3& position, float radius, std::int32_t layerMask,
                               QueryTriggerInteraction triggers) {
    Collider* any = nullptr;
    // One slot is enough for a yes or no answer; further colliders are simply not stored.
    return overlapSphereNonAlloc(position, radius, std::span<Collider*>(&any, 1), layerMask, triggers) > 0;
}

std::vector<Collider*> PhysicsWorld::overlapBox(const Vector3& center, const Vector3& halfExtents,
                                                const Quaternion& orientation, std::int32_t layerMask,
                                                QueryTriggerInteraction triggers) {
    std::vector<Collider*> found;
    btBoxShape box(halfSizes(halfExtents));
    overlap({&box, placedAt(center, orientation)}, layerMask, triggers, nullptr, 0, &found);
    return found;
}

int PhysicsWorld::overlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents,
                                     std::span<Collider*> results, const Quaternion& orientation,
                                     std::int32_t layerMask, QueryTriggerInteraction triggers) {
    btBoxShape box(halfSizes(halfExtents));
    return overlap({&box, placedAt(center, orientation)}, layerMask, triggers, results.data(), results.size(),
                   nullptr);
}

std::vector<Collider*> PhysicsWorld::overlapCapsule(const Vector3& point0, const Vector3& point1,
                                                    float radius, std::int32_t layerMask,
                                                    QueryTriggerInteraction triggers) {
    std::vector<Collider*> found;
    // Bullet's height is the distance between the centres of the caps, which is exactly the
    // distance between the two points, so the radius is not subtracted.
    btCapsuleShape capsule(std::max(radius, 0.0f), (point1 - point0).magnitude());
    overlap({&capsule, capsulePose(point0, point1)}, layerMask, triggers, nullptr, 0, &found);
    return found;
}

int PhysicsWorld::overlapCapsuleNonAlloc(const Vector3& point0, const Vector3& point1, float radius,
                                         std::span<Collider*> results, std::int32_t layerMask,
                                         QueryTriggerInteraction triggers) {
    btCapsuleShape capsule(std::max(radius, 0.0f), (point1 - point0).magnitude());
    return overlap({&capsule, capsulePose(point0, point1)}, layerMask, triggers, results.data(),
                   results.size(), nullptr);
}

}  // namespace qelt
