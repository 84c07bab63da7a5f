/*
 * Keeps one Box2D body per enrolled 2D collider, steps that simulation, and answers ray and
 * overlap queries from the same bodies. A record starts without a body; the sync pass builds it,
 * rebuilds it when its shape or rigidbody changes, and drops it with its object. A step runs in a
 * fixed order: sync objects into bodies, simulate, write dynamic bodies back to their transforms,
 * then feed touching pairs to the contact tracker and dispatch. Queries share one filter for layer
 * mask and triggers, and sync first when that is asked for or new colliders wait. Engine angles
 * are in degrees, Box2D's in radians.
 */
#include "engine/physics/PhysicsWorld2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CapsuleCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/ContactTracker.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/FixedStepWorld.h"
#include "engine/physics/ICollision2DHandler.h"
#include "engine/physics/ITrigger2DHandler.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace qelt {

namespace {

b2Vec2 toB2(const Vector2& v) {
    return {v.x, v.y};
}
Vector2 fromB2(const b2Vec2& v) {
    return {v.x, v.y};
}
// Longest ray given to Box2D. An infinite distance would make the end point infinite, or NaN where
// a direction component is 0.
constexpr float kLongestRay = 1.0e6f;
constexpr float kDegrees = 57.29577951308232f;

// The record that ties one collider to its Box2D body. body is null until syncTransforms builds
// it, and stays null for a collider type that shapeSignature does not know.
struct Body2D {
    Ref<Collider2D> collider;
    Ref<Rigidbody2D> rigidbody;
    b2Body* body = nullptr;
    std::vector<b2Fixture*> fixtures;
    bool dynamic = false;
    bool kinematic = false;
    // What the fixtures were built from. syncTransforms compares it with a fresh signature, and a
    // difference costs a new body.
    std::array<float, 6> signature{};
    // Placement last agreed between object and body. The sync moves the body only when the object
    // has left this placement, so the simulation's own movement is not taken for a script's.
    Vector2 lastPosition{};
    float lastAngle = 0.0f;
    // Velocity at the end of the sync. Solving contacts changes the body's velocity, so step needs
    // this copy to report how fast the two sides met.
    Vector2 velocityBeforeStep{};
};

// Reads back the pointer that syncTransforms stores in each fixture. It holds as long as the
// record stays at its address.
Body2D* bodyOf(b2Fixture* fixture) {
    return reinterpret_cast<Body2D*>(fixture->GetUserData().pointer);
}

// Boils the collider's shape settings and the object's scale down to six numbers that can be
// compared cheaply. The first tells addShapes which shape to build; the meaning of the others
// depends on it.
std::array<float, 6> shapeSignature(Collider2D& collider, const Vector3& scale) {
    const Vector2 o = collider.offset;
    if (auto* box = dynamic_cast<BoxCollider2D*>(&collider))
        return {1, box->size.x * scale.x, box->size.y * scale.y, o.x * scale.x, o.y * scale.y, 0};
    // A circle cannot be stretched, so the larger absolute scale counts: radius 0.5 under scale
    // (2, -3) gives 1.5.
    if (auto* circle = dynamic_cast<CircleCollider2D*>(&collider))
        return {2,
                circle->radius * std::max(std::abs(scale.x), std::abs(scale.y)),
                0,
                o.x * scale.x,
                o.y * scale.y,
                0};
    if (auto* capsule = dynamic_cast<CapsuleCollider2D*>(&collider))
        return {3,
                capsule->size.x * scale.x,
                capsule->size.y * scale.y,
                float(capsule->direction),
                o.x * scale.x,
                o.y * scale.y};
    // The points themselves are not in the signature; their version stands in for them, so a
    // change of version leads to a rebuild.
    if (auto* polygon = dynamic_cast<PolygonCollider2D*>(&collider))
        return {4, float(polygon->pointsVersion()), scale.x, scale.y, o.x, o.y};
    if (auto* edge = dynamic_cast<EdgeCollider2D*>(&collider))
        return {5, float(edge->pointsVersion()), scale.x, scale.y, o.x, o.y};
    // All zeros means an unknown collider type, for which syncTransforms builds no body.
    return {};
}

// Points of a polygon or edge collider placed in the body's frame (offset, then scale).
std::vector<b2Vec2> placedPoints(const std::vector<Vector2>& points, const std::array<float, 6>& signature) {
    std::vector<b2Vec2> placed;
    placed.reserve(points.size());
    for (const Vector2& p : points) {
        // Offset comes before scale, so the scale stretches the offset too: point 1 with offset 2
        // and scale 3 lands at 9.
        const b2Vec2 v((p.x + signature[4]) * signature[2], (p.y + signature[5]) * signature[3]);
        // Box2D merges points closer than its slop and refuses shapes built on them.
        if (placed.empty() || b2DistanceSquared(placed.back(), v) > b2_linearSlop * b2_linearSlop)
            placed.push_back(v);
    }
    while (placed.size() > 1 &&
           b2DistanceSquared(placed.front(), placed.back()) <= b2_linearSlop * b2_linearSlop)
        placed.pop_back();
    return placed;
}

// Positive when the way from o through a to b turns left, zero when the three lie on one line:
// (0,0), (1,0), (1,1) gives 1.
float cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) {
    return b2Cross(a - o, b - o);
}

// Twice the signed area: positive when the points go round anticlockwise.
float signedArea(const std::vector<b2Vec2>& points) {
    float area = 0.0f;
    for (std::size_t i = 0, n = points.size(); i < n; ++i) area += b2Cross(points[i], points[(i + 1) % n]);
    return area;
}

// Expects an anticlockwise outline, where a right turn marks a dent. Points in a straight line
// give zero and still pass.
bool isConvex(const std::vector<b2Vec2>& points) {
    for (std::size_t i = 0, n = points.size(); i < n; ++i)
        if (cross(points[i], points[(i + 1) % n], points[(i + 2) % n]) < 0.0f) return false;
    return true;
}

// Expects a, b, c anticlockwise. Points on an edge count as inside, which keeps triangulate from
// cutting an ear whose border runs through another corner.
bool inTriangle(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, const b2Vec2& c) {
    return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
}

// Ear clipping of a simple anticlockwise outline into triangles.
std::vector<std::array<b2Vec2, 3>> triangulate(std::vector<b2Vec2> points) {
    std::vector<std::array<b2Vec2, 3>> triangles;
    std::size_t guard = points.size() * points.size();
    while (points.size() > 3 && guard-- > 0) {
        const std::size_t n = points.size();
        bool clipped = false;
        for (std::size_t i = 0; i < n && !clipped; ++i) {
            const b2Vec2& a = points[(i + n - 1) % n];
            const b2Vec2& b = points[i];
            const b2Vec2& c = points[(i + 1) % n];
            // A corner that bends inwards or lies flat is no ear.
            if (cross(a, b, c) <= 0.0f) continue;
            bool empty = true;
            for (std::size_t k = 0; k < n && empty; ++k) {
                if (k == i || k == (i + 1) % n || k == (i + n - 1) % n) continue;
                empty = !inTriangle(points[k], a, b, c);
            }
            if (!empty) continue;
            // The triangle must be copied before the erase, since a, b and c are references into
            // points.
            triangles.push_back({a, b, c});
            points.erase(points.begin() + std::ptrdiff_t(i));
            clipped = true;
        }
        if (!clipped) break;  // not a simple outline: what is left is dropped
    }
    if (points.size() == 3 && cross(points[0], points[1], points[2]) > 0.0f)
        triangles.push_back({points[0], points[1], points[2]});
    return triangles;
}

// Adds the fixtures of a collider's shape to its body, each a copy of `def` with its own shape.
void addShapes(Collider2D& collider, const std::array<float, 6>& signature, b2Body* body, b2FixtureDef def,
               std::vector<b2Fixture*>& fixtures) {
    // CreateFixture clones the shape, so the shapes below may be locals that end with their block.
    // The fixture pointers are kept for later changes of sensor state and filtering.
    const auto add = [&](const b2Shape& shape) {
        def.shape = &shape;
        fixtures.push_back(body->CreateFixture(&def));
    };
    const auto addPolygon = [&](const b2Vec2* points, int count) {
        // Box2D needs a real area: slivers would make it assert.
        std::vector<b2Vec2> ring(points, points + count);
        // signedArea gives twice the area, so this leaves out anything below two square slops. A
        // polygon can therefore end up with fewer fixtures than triangles, or none.
        if (count < 3 || std::abs(signedArea(ring)) < 4.0f * b2_linearSlop * b2_linearSlop) return;
        b2PolygonShape polygon;
        polygon.Set(points, count);
        add(polygon);
    };
    const b2Vec2 offset(signature[4], signature[5]);
    switch (int(signature[0])) {
        case 1: {
            b2PolygonShape box;
            // SetAsBox takes half extents. The absolute value undoes a mirroring scale, and the
            // lower bound keeps a box of zero width a valid polygon.
            box.SetAsBox(std::max(std::abs(signature[1]) * 0.5f, b2_linearSlop),
                         std::max(std::abs(signature[2]) * 0.5f, b2_linearSlop), offset, 0.0f);
            add(box);
            break;
        }
        case 2: {
            b2CircleShape circle;
            circle.m_radius = std::max(signature[1], b2_linearSlop);
            circle.m_p = offset;
            add(circle);
            break;
        }
        case 3: {
            // Two end circles and the rectangle between their centres.
            const float w = std::max(std::abs(signature[1]), 2.0f * b2_linearSlop);
            const float h = std::max(std::abs(signature[2]), 2.0f * b2_linearSlop);
            const bool vertical = int(signature[3]) == int(CapsuleDirection2D::Vertical);
            const float radius = (vertical ? w : h) * 0.5f;
            // Half the distance between the circle centres. A vertical capsule of 1 by 3 has
            // radius 0.5 and half 1, so its circles sit 1 above and below the middle. At 3 by 1 it
            // would be -1, is held at 0, and one circle of radius 1.5 remains.
            const float half = std::max((vertical ? h : w) * 0.5f - radius, 0.0f);
            const b2Vec2 axis = vertical ? b2Vec2(0.0f, half) : b2Vec2(half, 0.0f);
            for (const b2Vec2& end : {offset + axis, offset - axis}) {
                b2CircleShape circle;
                circle.m_radius = radius;
                circle.m_p = end;
                add(circle);
                // The two centres practically coincide, so a second circle would only double the
                // first.
                if (half <= b2_linearSlop) break;
            }
            if (half > b2_linearSlop) {
                b2PolygonShape middle;
                middle.SetAsBox(vertical ? radius : half, vertical ? half : radius, offset, 0.0f);
                add(middle);
            }
            break;
        }
        case 4: {
            std::vector<b2Vec2> ring =
                placedPoints(static_cast<PolygonCollider2D&>(collider).points(), signature);
            if (ring.size() < 3) break;
            // A scale that is negative on one axis mirrors the points and turns their direction
            // round. The convexity test and the triangulation both rely on anticlockwise order.
            if (signedArea(ring) < 0.0f) std::reverse(ring.begin(), ring.end());
            // A Box2D polygon has a limited number of corners, and Set takes the convex hull of
            // its points, so a dented outline passed whole would have its dents filled in. Such
            // outlines, and those with too many corners, are built from triangles.
            if (ring.size() <= std::size_t(b2_maxPolygonVertices) && isConvex(ring)) {
                addPolygon(ring.data(), int(ring.size()));
                break;
            }
            for (const auto& triangle : triangulate(ring)) addPolygon(triangle.data(), 3);
            break;
        }
        case 5: {
            // One two-sided segment each: Box2D's chains collide from one side only, and an edge
            // stops what comes at it from either side.
            const std::vector<b2Vec2> line =
                placedPoints(static_cast<EdgeCollider2D&>(collider).points(), signature);
            // n points give n - 1 segments; a single point gives none, and the body then has no
            // fixture.
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                b2EdgeShape edge;
                edge.SetTwoSided(line[i], line[i + 1]);
                add(edge);
            }
            break;
        }
        default:
            break;
    }
}

// What the contact tracker needs to know of the 2D world.
struct Contacts2D {
    using Collider = Collider2D;
    using Velocity = Vector2;
    using Record = Collision2D;
    using TriggerHandler = ITrigger2DHandler;
    using CollisionHandler = ICollision2DHandler;
    static constexpr std::array triggerCalls{&ITrigger2DHandler::OnTriggerEnter2D,
                                             &ITrigger2DHandler::OnTriggerStay2D,
                                             &ITrigger2DHandler::OnTriggerExit2D};
    static constexpr std::array collisionCalls{&ICollision2DHandler::OnCollisionEnter2D,
                                               &ICollision2DHandler::OnCollisionStay2D,
                                               &ICollision2DHandler::OnCollisionExit2D};
};
using Contacts = ContactTracker<Contacts2D>;

// Pairs whose layers the matrix keeps apart never touch.
struct LayerFilter : b2ContactFilter {
    explicit LayerFilter(const PhysicsWorld2D& w) : world(w) {}
    // Replaces Box2D's default test, so category and mask bits on fixtures play no part here. A
    // pair with an empty collider reference is refused before its layer is read.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        Collider2D* ca = bodyOf(a)->collider.get();
        Collider2D* cb = bodyOf(b)->collider.get();
        if (!ca || !cb) return false;
        return !world.getIgnoreLayerCollision(ca->gameObject()->layer(), cb->gameObject()->layer());
    }
    const PhysicsWorld2D& world;
};

}  // namespace

struct PhysicsWorld2D::Impl {
    explicit Impl(const PhysicsWorld2D& w) : world(b2Vec2(0.0f, -9.81f)), filter(w) {
        world.SetContactFilter(&filter);
    }
    b2World world;
    LayerFilter filter;
    // Held by pointer because every fixture stores the address of its record: growing or erasing
    // in this vector moves the pointers but not the records.
    std::vector<std::unique_ptr<Body2D>> bodies;
    Contacts contacts;
};

PhysicsWorld2D& PhysicsWorld2D::current() {
    return fixedStepWorld<PhysicsWorld2D>();
}

PhysicsWorld2D::PhysicsWorld2D(Engine& engine) : impl_(std::make_unique<Impl>(*this)), engine_(engine) {}

PhysicsWorld2D::~PhysicsWorld2D() = default;

// Only notes the collider; the body comes with the next sync, and enrolled_ makes the next query
// run that sync. Each call appends a record with a body of its own, so a collider is to be
// enrolled once.
void PhysicsWorld2D::enrol(Collider2D* collider) {
    enrolled_ = true;
    auto body = std::make_unique<Body2D>();
    body->collider = collider;
    impl_->bodies.push_back(std::move(body));
}

void PhysicsWorld2D::setGravity(const Vector2& gravity) {
    gravity_ = gravity;
    impl_->world.SetGravity(toB2(gravity));
}

void PhysicsWorld2D::ignoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!layers_.set(layer1, layer2, ignore)) return;
    // Refilter marks the contacts that already exist for a new look by LayerFilter at the next
    // step. Without it, pairs already in contact would go on under the old rule.
    for (auto& b : impl_->bodies)
        for (b2Fixture* f : b->fixtures) f->Refilter();
}

bool PhysicsWorld2D::getIgnoreLayerCollision(int layer1, int layer2) const {
    return layers_.ignores(layer1, layer2);
}

// One pass over all records: drop the dead, rebuild the changed, then push flags, mass, velocity
// and placement into the body. Both step and the queries depend on it, and it does not advance the
// simulation.
void PhysicsWorld2D::syncTransforms() {
    enrolled_ = false;
    b2World& world = impl_->world;
    auto& bodies = impl_->bodies;
    for (std::size_t i = 0; i < bodies.size();) {
        Body2D& b = *bodies[i];
        Collider2D* collider = b.collider.get();
        GameObject* go = collider && !collider->isBeingDestroyed() ? collider->gameObject() : nullptr;
        if (!go || go->isDestroyed()) {
            // The body goes before its record, since its fixtures point at the record. The index
            // stays put after the erase because the next record has moved into this slot.
            if (b.body) world.DestroyBody(b.body);
            bodies.erase(bodies.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
        Rigidbody2D* rigidbody = go->getComponent<Rigidbody2D>();
        // Only the collider that getComponent finds first is driven by the rigidbody; further
        // colliders on the object get static bodies that follow its transform. Two dynamic bodies
        // would both write the same transform.
        if (rigidbody && go->getComponent<Collider2D>() != collider) rigidbody = nullptr;
        const bool dynamic = rigidbody && !rigidbody->isKinematic;
        Transform* t = go->transform();
        const Vector3 position3 = t->position();
        const Vector2 position{position3.x, position3.y};
        const float angle = t->eulerAngles().z / kDegrees;
        const auto signature = shapeSignature(*collider, t->lossyScale());
        // The fixtures are not reshaped in place, so any change to the shape, the rigidbody or the
        // dynamic state means a new body. The block below then builds it in the same pass.
        if (b.body && (b.rigidbody.get() != rigidbody || b.dynamic != dynamic || b.signature != signature)) {
            if (dynamic && b.dynamic) rigidbody->velocity_ = fromB2(b.body->GetLinearVelocity());
            world.DestroyBody(b.body);
            b.body = nullptr;
            b.fixtures.clear();
        }
        if (!b.body) {
            // The record stays, so the collider is looked at again on the next sync.
            if (signature[0] == 0) continue;
            b2BodyDef def;
            // With a rigidbody that is kinematic the body is kinematic; without a rigidbody it is
            // static. Box2D makes contacts only where at least one of the two bodies is dynamic.
            def.type = dynamic ? b2_dynamicBody : rigidbody ? b2_kinematicBody : b2_staticBody;
            def.position = toB2(position);
            def.angle = angle;
            if (dynamic) def.linearVelocity = toB2(rigidbody->velocity_);
            b.body = world.CreateBody(&def);
            b2FixtureDef fixture;
            fixture.density = 1.0f;
            fixture.friction = 0.4f;
            fixture.userData.pointer = reinterpret_cast<uintptr_t>(&b);
            addShapes(*collider, signature, b.body, fixture, b.fixtures);
            b.rigidbody = rigidbody;
            b.dynamic = dynamic;
            b.signature = signature;
            b.lastPosition = position;
            b.lastAngle = angle;
        }
        // A disabled body leaves Box2D's broad phase, so neither contacts nor queries find an
        // inactive object, while the body itself is kept for its return.
        b.body->SetEnabled(go->activeInHierarchy());
        // Set on every sync, so switching isTrigger takes effect without a rebuild.
        for (b2Fixture* f : b.fixtures) f->SetSensor(collider->isTrigger);
        if (dynamic) {
            b2MassData mass;
            b.body->GetMassData(&mass);
            // Box2D works the mass out from area and density 1; this scales it to the rigidbody's.
            // A 2 by 1 box weighs 2, so for mass 5 the ratio is 2.5, and the inertia grows by the
            // same factor to keep the distribution. Once set, the difference is within tolerance
            // and later syncs skip this.
            if (mass.mass > 0.0f && std::abs(mass.mass - rigidbody->mass) > 1e-4f * rigidbody->mass) {
                const float ratio = std::max(rigidbody->mass, 1e-4f) / mass.mass;
                mass.mass *= ratio;
                mass.I *= ratio;
                b.body->SetMassData(&mass);
            }
            b.body->SetGravityScale(rigidbody->gravityScale);
            // The velocity is pushed only after a change marked by this flag; otherwise the one
            // Box2D computed stands. Waking is explicit because setting a zero velocity does not
            // wake a sleeping body.
            if (rigidbody->velocityChanged_) {
                b.body->SetLinearVelocity(toB2(rigidbody->velocity_));
                b.body->SetAwake(true);
                rigidbody->velocityChanged_ = false;
            }
        }
        // Exact comparison works because step stores the values it reads back from the transform.
        // A moved body is placed directly at the new spot, not swept there.
        if (position != b.lastPosition || angle != b.lastAngle) {
            b.body->SetTransform(toB2(position), angle);
            b.body->SetAwake(true);
            b.lastPosition = position;
            b.lastAngle = angle;
        }
        b.velocityBeforeStep = fromB2(b.body->GetLinearVelocity());
    }
}

// With seconds at zero or below nothing is simulated, but bodies are still synced and contacts
// still dispatched.
void PhysicsWorld2D::step(float seconds) {
    syncTransforms();
    // 8 velocity and 3 position iterations: more make stacks and joints stiffer and cost more
    // time.
    if (seconds > 0.0f) impl_->world.Step(seconds, 8, 3);

    for (auto& bp : impl_->bodies) {
        Body2D& b = *bp;
        Collider2D* collider = b.collider.get();
        // Only dynamic bodies write back. Static and kinematic ones follow their objects, so their
        // transforms are the source and must not be overwritten here.
        if (!b.body || !b.dynamic || !collider || !b.body->IsEnabled()) continue;
        Transform* t = collider->gameObject()->transform();
        const b2Vec2 p = b.body->GetPosition();
        const Vector3 euler = t->eulerAngles();
        // The simulation knows x, y and the turn about z; depth and the other two angles are
        // carried over from the object.
        t->setPositionAndRotation({p.x, p.y, t->position().z},
                                  Quaternion::euler(euler.x, euler.y, b.body->GetAngle() * kDegrees));
        // Read back instead of reusing p and the body's angle: the trip through the transform may
        // alter the numbers slightly, and the next sync would take that for a move and wake the
        // body.
        const Vector3 placed = t->position();
        b.lastPosition = {placed.x, placed.y};
        b.lastAngle = t->eulerAngles().z / kDegrees;
        if (Rigidbody2D* rigidbody = b.rigidbody.get())
            rigidbody->velocity_ = fromB2(b.body->GetLinearVelocity());
    }

    Contacts& contacts = impl_->contacts;
    contacts.begin();
    // Box2D lists contacts per pair of fixtures, so two colliders made of several fixtures, such
    // as capsules, can reach touch more than once in a step. Pairs whose boxes merely overlap are
    // listed too, hence the IsTouching test.
    for (b2Contact* c = impl_->world.GetContactList(); c; c = c->GetNext()) {
        if (!c->IsTouching() || !c->IsEnabled()) continue;
        Body2D* b0 = bodyOf(c->GetFixtureA());
        Body2D* b1 = bodyOf(c->GetFixtureB());
        if (!b0->collider || !b1->collider) continue;
        contacts.touch(b0->collider.get(), b1->collider.get(), b0->velocityBeforeStep,
                       b1->velocityBeforeStep);
    }
    // Comes last, when the walks over bodies and contacts are done, so a handler that enrols a
    // collider does not change a list in use.
    contacts.dispatch(engine_);
}

namespace {

// Whether a query with this mask and trigger choice sees the fixture's collider.
Collider2D* accepted(b2Fixture* fixture, std::int32_t mask, bool triggers) {
    Collider2D* collider = bodyOf(fixture)->collider.get();
    if (!collider || (collider->isTrigger && !triggers)) return nullptr;
    const int layer = collider->gameObject()->layer();
    // The range is checked first because a shift by a negative count is undefined. Mask 4 accepts
    // layer 2 only; mask -1 has every bit set.
    return layer >= 0 && layer < PhysicsWorld2D::kLayerCount && ((std::uint32_t(mask) >> layer) & 1u)
               ? collider
               : nullptr;
}

// The nearest hit of each collider along a ray, nearest first, in a buffer of fixed capacity
// (or one that grows); a full buffer shortens the ray to its farthest kept hit.
struct RayCollector : b2RayCastCallback {
    // Box2D reports fixtures in no fixed order, and the value returned steers the rest of the
    // cast: -1 skips this fixture, 1 goes on at full length, and a fraction cuts the ray there.
    // With room for two and hits at 0.2 and 0.6, a new one at 0.4 replaces 0.6 and the ray then
    // ends at 0.4.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override {
        Collider2D* collider = accepted(fixture, mask, triggers);
        if (!collider) return -1.0f;
        std::size_t at = 0;
        while (at < count && hits[at].collider.get() != collider) ++at;
        // Another fixture of a collider already listed: keep the nearer hit and move its entry
        // forward to its new rank, so each collider appears once.
        if (at < count) {
            if (fraction >= hits[at].fraction) return limit();
            for (; at > 0 && hits[at - 1].fraction > fraction; --at) std::swap(hits[at], hits[at - 1]);
        } else {
            if (count == capacity && !growOne()) {
                // The buffer is full and cannot grow. Either the new hit is no nearer than the
                // last one, or the last one gives up its place.
                if (count == 0 || fraction >= hits[count - 1].fraction) return limit();
                --count;
            }
            at = count++;
            // Shifts farther hits back by one to open the slot, which keeps the list sorted at all
            // times.
            for (; at > 0 && hits[at - 1].fraction > fraction; --at) hits[at] = hits[at - 1];
        }
        RaycastHit2D& hit = hits[at];
        hit.collider = collider;
        hit.point = fromB2(point);
        hit.normal = fromB2(normal);
        hit.fraction = fraction;
        hit.distance = fraction * length;
        return limit();
    }
    float limit() const { return !grow && count == capacity ? hits[count - 1].fraction : 1.0f; }
    bool growOne() {
        if (!grow) return false;
        grow->emplace_back();
        // Growing may move the vector's storage, so the pointer must be fetched again.
        hits = grow->data();
        capacity = grow->size();
        return true;
    }

    std::int32_t mask = 0;
    bool triggers = true;
    float length = 0.0f;
    RaycastHit2D* hits = nullptr;
    std::size_t capacity = 0;
    std::vector<RaycastHit2D>* grow = nullptr;
    std::size_t count = 0;
};

// Every collider whose shape overlaps a probe shape (or, without one, contains a point).
struct OverlapQuery : b2QueryCallback {
    bool ReportFixture(b2Fixture* fixture) override {
        Collider2D* collider = accepted(fixture, mask, triggers);
        // A collider with several fixtures is reported once for each, so one already found is not
        // tested again.
        if (!collider || std::find(found.begin(), found.end(), collider) != found.end()) return true;
        bool touches = false;
        if (!probe) {
            touches = fixture->TestPoint(point);
        } else {
            const b2Shape* shape = fixture->GetShape();
            // Box2D's query compares bounding boxes only; this is the test on the real shapes.
            for (int child = 0; child < shape->GetChildCount() && !touches; ++child)
                touches = b2TestOverlap(probe, 0, shape, child, pose, fixture->GetBody()->GetTransform());
        }
        if (touches) found.push_back(collider);
        return true;
    }
    std::int32_t mask = 0;
    bool triggers = true;
    const b2Shape* probe = nullptr;
    b2Transform pose;
    b2Vec2 point{};
    std::vector<Collider2D*> found;
};

// Of several overlapping colliders, the one nearest the viewer (lowest z) is the answer.
Collider2D* frontmost(const std::vector<Collider2D*>& found) {
    Collider2D* best = nullptr;
    for (Collider2D* c : found)
        if (!best || c->transform()->position().z < best->transform()->position().z) best = c;
    return best;
}

}  // namespace

// The shared core of all ray queries: hits go into a fixed buffer, or into grow when that is
// given. Returns the number of hits.
int PhysicsWorld2D::castRay(const Vector2& origin, const Vector2& direction, float distance,
                            std::int32_t layerMask, RaycastHit2D* buffer, std::size_t capacity,
                            std::vector<RaycastHit2D>* grow) {
    const Vector2 dir = direction.normalized();
    // Written as a negation so that a NaN distance is turned away too. These cases return before
    // any sync.
    if (dir == Vector2::zero || !(distance > 0.0f) || (capacity == 0 && !grow)) return 0;
    syncForQuery();
    RayCollector collector;
    collector.mask = layerMask;
    collector.triggers = queriesHitTriggers;
    // fraction times this length gives the hit distance, which works because dir has length 1:
    // 0.25 of a ray of 10 is 2.5.
    collector.length = std::min(distance, kLongestRay);
    collector.hits = buffer;
    collector.capacity = capacity;
    collector.grow = grow;
    impl_->world.RayCast(&collector, toB2(origin), toB2(origin + dir * collector.length));
    if (grow) grow->resize(collector.count);
    return int(collector.count);
}

RaycastHit2D PhysicsWorld2D::raycast(const Vector2& origin, const Vector2& direction, float distance,
                                     std::int32_t layerMask) {
    RaycastHit2D hit;
    // With room for one, every nearer hit shortens the ray, so the nearest is what remains. If
    // nothing is hit, the default-constructed hit is returned.
    castRay(origin, direction, distance, layerMask, &hit, 1, nullptr);
    return hit;
}

std::vector<RaycastHit2D> PhysicsWorld2D::raycastAll(const Vector2& origin, const Vector2& direction,
                                                     float distance, std::int32_t layerMask) {
    std::vector<RaycastHit2D> hits;
    castRay(origin, direction, distance, layerMask, nullptr, 0, &hits);
    return hits;
}

int PhysicsWorld2D::raycastNonAlloc(const Vector2& origin, const Vector2& direction,
                                    std::span<RaycastHit2D> results, float distance, std::int32_t layerMask) {
    return castRay(origin, direction, distance, layerMask, results.data(), results.size(), nullptr);
}

RaycastHit2D PhysicsWorld2D::linecast(const Vector2& start, const Vector2& end, std::int32_t layerMask) {
    const Vector2 span = end - start;
    // When start and end coincide the direction is zero, and castRay reports no hit.
    return raycast(start, span, span.magnitude(), layerMask);
}

std::vector<RaycastHit2D> PhysicsWorld2D::linecastAll(const Vector2& start, const Vector2& end,
                                                      std::int32_t layerMask) {
    const Vector2 span = end - start;
    return raycastAll(start, span, span.magnitude(), layerMask);
}

// A null probe asks which colliders contain the point. Otherwise the probe shape, built round its
// own origin, is placed at the given position and angle, in radians.
std::vector<Collider2D*> PhysicsWorld2D::overlap(const b2Shape* probe, const Vector2& at, float angle,
                                                 std::int32_t layerMask) {
    syncForQuery();
    OverlapQuery query;
    query.mask = layerMask;
    query.triggers = queriesHitTriggers;
    query.probe = probe;
    query.point = toB2(at);
    query.pose.Set(toB2(at), angle);
    b2AABB box;
    if (probe) {
        probe->ComputeAABB(&box, query.pose, 0);
    } else {
        // A box without extent is enough to find the candidates for a point.
        box.lowerBound = query.point;
        box.upperBound = query.point;
    }
    impl_->world.QueryAABB(&query, box);
    // found is a member of a local object, which is not moved on return by itself; without the
    // move the vector would be copied.
    return std::move(query.found);
}

std::vector<Collider2D*> PhysicsWorld2D::overlapPointAll(const Vector2& point, std::int32_t layerMask) {
    return overlap(nullptr, point, 0.0f, layerMask);
}

Collider2D* PhysicsWorld2D::overlapPoint(const Vector2& point, std::int32_t layerMask) {
    return frontmost(overlapPointAll(point, layerMask));
}

std::vector<Collider2D*> PhysicsWorld2D::overlapCircleAll(const Vector2& point, float radius,
                                                          std::int32_t layerMask) {
    b2CircleShape circle;
    // A negative radius counts as zero.
    circle.m_radius = std::max(radius, 0.0f);
    return overlap(&circle, point, 0.0f, layerMask);
}

Collider2D* PhysicsWorld2D::overlapCircle(const Vector2& point, float radius, std::int32_t layerMask) {
    return frontmost(overlapCircleAll(point, radius, layerMask));
}

std::vector<Collider2D*> PhysicsWorld2D::overlapBoxAll(const Vector2& point, const Vector2& size, float angle,
                                                       std::int32_t layerMask) {
    b2PolygonShape box;
    box.SetAsBox(std::max(std::abs(size.x) * 0.5f, b2_linearSlop),
                 std::max(std::abs(size.y) * 0.5f, b2_linearSlop));
    return overlap(&box, point, angle / kDegrees, layerMask);
}

Collider2D* PhysicsWorld2D::overlapBox(const Vector2& point, const Vector2& size, float angle,
                                       std::int32_t layerMask) {
    return frontmost(overlapBoxAll(point, size, angle, layerMask));
}

void PhysicsWorld2D::syncForQuery() {
    // A newly enrolled collider has no body and would be missed, so it triggers a full sync even
    // when autoSyncTransforms is off.
    if (autoSyncTransforms || enrolled_) syncTransforms();
}

}  // namespace qelt
