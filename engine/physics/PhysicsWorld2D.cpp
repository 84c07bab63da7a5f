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
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/ContactPairs.h"
#include "engine/physics/ICollision2DHandler.h"
#include "engine/physics/ITrigger2DHandler.h"
#include "engine/physics/Rigidbody2D.h"

namespace qelt {

namespace {

b2Vec2 toB2(const Vector2& v) { return {v.x, v.y}; }
Vector2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }
constexpr float kLongestRay = 1.0e6f;
constexpr float kDegrees = 57.29577951308232f;

struct Body2D {
    Ref<Collider2D> collider;
    Ref<Rigidbody2D> rigidbody;
    b2Body* body = nullptr;
    b2Fixture* fixture = nullptr;
    bool dynamic = false;
    bool kinematic = false;
    std::array<float, 6> signature{};
    Vector2 lastPosition{};
    float lastAngle = 0.0f;
    Vector2 velocityBeforeStep{};
};

Body2D* bodyOf(b2Fixture* fixture) { return reinterpret_cast<Body2D*>(fixture->GetUserData().pointer); }

std::array<float, 6> shapeSignature(Collider2D& collider, const Vector3& scale) {
    const Vector2 o = collider.offset;
    if (auto* box = dynamic_cast<BoxCollider2D*>(&collider)) return {1, box->size.x * scale.x, box->size.y * scale.y, o.x * scale.x, o.y * scale.y, 0};
    if (auto* circle = dynamic_cast<CircleCollider2D*>(&collider))
        return {2, circle->radius * std::max(std::abs(scale.x), std::abs(scale.y)), 0, o.x * scale.x, o.y * scale.y, 0};
    return {};
}

using Contacts = ContactPairs<Collider2D, Vector2>;

// Pairs whose layers the matrix keeps apart never touch.
struct LayerFilter : b2ContactFilter {
    explicit LayerFilter(const PhysicsWorld2D& w) : world(w) {}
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
    explicit Impl(const PhysicsWorld2D& w) : world(b2Vec2(0.0f, -9.81f)), filter(w) { world.SetContactFilter(&filter); }
    b2World world;
    LayerFilter filter;
    std::vector<std::unique_ptr<Body2D>> bodies;
    Contacts contacts;
};

PhysicsWorld2D& PhysicsWorld2D::current() {
    // Owned by its fixed-step hook, so it goes with the engine's frame loop.
    static Engine* owner = nullptr;
    static std::weak_ptr<PhysicsWorld2D> world;
    Engine& engine = Engine::current();
    if (auto live = world.lock(); live && owner == &engine) return *live;
    auto made = std::make_shared<PhysicsWorld2D>(engine);
    engine.frameLoop().stage(FrameStage::FixedStep).add([made] {
        made->step(float(made->engine_.time().fixedDeltaTime()));
    });
    owner = &engine;
    world = made;
    return *made;
}

PhysicsWorld2D::PhysicsWorld2D(Engine& engine) : impl_(std::make_unique<Impl>(*this)), engine_(engine) {}

PhysicsWorld2D::~PhysicsWorld2D() = default;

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
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount) return;
    const auto set = [&](int a, int b) {
        if (ignore) ignoreMatrix_[a] |= 1u << b;
        else ignoreMatrix_[a] &= ~(1u << b);
    };
    set(layer1, layer2);
    set(layer2, layer1);
    for (auto& b : impl_->bodies)
        if (b->fixture) b->fixture->Refilter();
}

bool PhysicsWorld2D::getIgnoreLayerCollision(int layer1, int layer2) const {
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount) return false;
    return (ignoreMatrix_[layer1] >> layer2) & 1u;
}

void PhysicsWorld2D::syncTransforms() {
    enrolled_ = false;
    b2World& world = impl_->world;
    auto& bodies = impl_->bodies;
    for (std::size_t i = 0; i < bodies.size();) {
        Body2D& b = *bodies[i];
        Collider2D* collider = b.collider.get();
        GameObject* go = collider && !collider->isBeingDestroyed() ? collider->gameObject() : nullptr;
        if (!go || go->isDestroyed()) {
            if (b.body) world.DestroyBody(b.body);
            bodies.erase(bodies.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
        Rigidbody2D* rigidbody = go->getComponent<Rigidbody2D>();
        if (rigidbody && go->getComponent<Collider2D>() != collider) rigidbody = nullptr;
        const bool dynamic = rigidbody && !rigidbody->isKinematic;
        Transform* t = go->transform();
        const Vector3 position3 = t->position();
        const Vector2 position{position3.x, position3.y};
        const float angle = t->eulerAngles().z / kDegrees;
        const auto signature = shapeSignature(*collider, t->lossyScale());
        if (b.body && (b.rigidbody.get() != rigidbody || b.dynamic != dynamic || b.signature != signature)) {
            if (dynamic && b.dynamic) rigidbody->velocity_ = fromB2(b.body->GetLinearVelocity());
            world.DestroyBody(b.body);
            b.body = nullptr;
            b.fixture = nullptr;
        }
        if (!b.body) {
            if (signature[0] == 0) continue;
            b2BodyDef def;
            def.type = dynamic ? b2_dynamicBody : rigidbody ? b2_kinematicBody : b2_staticBody;
            def.position = toB2(position);
            def.angle = angle;
            if (dynamic) def.linearVelocity = toB2(rigidbody->velocity_);
            b.body = world.CreateBody(&def);
            b2PolygonShape box;
            b2CircleShape circle;
            b2FixtureDef fixture;
            if (signature[0] == 1) {
                box.SetAsBox(std::max(std::abs(signature[1]) * 0.5f, b2_linearSlop), std::max(std::abs(signature[2]) * 0.5f, b2_linearSlop),
                             b2Vec2(signature[3], signature[4]), 0.0f);
                fixture.shape = &box;
            } else {
                circle.m_radius = std::max(signature[1], b2_linearSlop);
                circle.m_p = b2Vec2(signature[3], signature[4]);
                fixture.shape = &circle;
            }
            fixture.density = 1.0f;
            fixture.friction = 0.4f;
            fixture.userData.pointer = reinterpret_cast<uintptr_t>(&b);
            b.fixture = b.body->CreateFixture(&fixture);
            b.rigidbody = rigidbody;
            b.dynamic = dynamic;
            b.signature = signature;
            b.lastPosition = position;
            b.lastAngle = angle;
        }
        b.body->SetEnabled(go->activeInHierarchy());
        b.fixture->SetSensor(collider->isTrigger);
        if (dynamic) {
            b2MassData mass;
            b.body->GetMassData(&mass);
            if (mass.mass > 0.0f && std::abs(mass.mass - rigidbody->mass) > 1e-4f * rigidbody->mass) {
                const float ratio = std::max(rigidbody->mass, 1e-4f) / mass.mass;
                mass.mass *= ratio;
                mass.I *= ratio;
                b.body->SetMassData(&mass);
            }
            b.body->SetGravityScale(rigidbody->gravityScale);
            if (rigidbody->velocityChanged_) {
                b.body->SetLinearVelocity(toB2(rigidbody->velocity_));
                b.body->SetAwake(true);
                rigidbody->velocityChanged_ = false;
            }
        }
        if (position != b.lastPosition || angle != b.lastAngle) {
            b.body->SetTransform(toB2(position), angle);
            b.body->SetAwake(true);
            b.lastPosition = position;
            b.lastAngle = angle;
        }
        b.velocityBeforeStep = fromB2(b.body->GetLinearVelocity());
    }
}

void PhysicsWorld2D::step(float seconds) {
    syncTransforms();
    if (seconds > 0.0f) impl_->world.Step(seconds, 8, 3);

    for (auto& bp : impl_->bodies) {
        Body2D& b = *bp;
        Collider2D* collider = b.collider.get();
        if (!b.body || !b.dynamic || !collider || !b.body->IsEnabled()) continue;
        Transform* t = collider->gameObject()->transform();
        const b2Vec2 p = b.body->GetPosition();
        const Vector3 euler = t->eulerAngles();
        t->setPositionAndRotation({p.x, p.y, t->position().z}, Quaternion::euler(euler.x, euler.y, b.body->GetAngle() * kDegrees));
        const Vector3 placed = t->position();
        b.lastPosition = {placed.x, placed.y};
        b.lastAngle = t->eulerAngles().z / kDegrees;
        if (Rigidbody2D* rigidbody = b.rigidbody.get()) rigidbody->velocity_ = fromB2(b.body->GetLinearVelocity());
    }

    Contacts& contacts = impl_->contacts;
    contacts.begin();
    for (b2Contact* c = impl_->world.GetContactList(); c; c = c->GetNext()) {
        if (!c->IsTouching() || !c->IsEnabled()) continue;
        Body2D* b0 = bodyOf(c->GetFixtureA());
        Body2D* b1 = bodyOf(c->GetFixtureB());
        if (!b0->collider || !b1->collider) continue;
        contacts.touch(b0->collider.get(), b1->collider.get(), b0->velocityBeforeStep, b1->velocityBeforeStep);
    }
    for (const Contacts::Event& event : contacts.finish()) {
        const Contacts::Pair& pair = event.pair;
        const auto phase = event.phase;
        Collider2D* a = pair.a.get();
        Collider2D* b = pair.b.get();
        if (!a || !b) continue;
        const Ref<GameObject> ga = a->gameObject();
        const Ref<GameObject> gb = b->gameObject();
        if (pair.trigger) {
            const auto call = [phase](ITrigger2DHandler& h, Collider2D* other) {
                if (phase == Contacts::Enter) h.OnTriggerEnter2D(other);
                else if (phase == Contacts::Stay) h.OnTriggerStay2D(other);
                else h.OnTriggerExit2D(other);
            };
            Contacts::notify<ITrigger2DHandler>(engine_, ga, [&](ITrigger2DHandler& h) {
                if (Collider2D* other = pair.b.get()) call(h, other);
            });
            Contacts::notify<ITrigger2DHandler>(engine_, gb, [&](ITrigger2DHandler& h) {
                if (Collider2D* other = pair.a.get()) call(h, other);
            });
            continue;
        }
        const auto record = [](Collider2D* other, Collider2D* own, GameObject* otherObject, const Vector2& relative) {
            auto collision = std::make_shared<Collision2D>();
            collision->collider = other;
            collision->otherCollider = own;
            collision->gameObject = otherObject;
            collision->relativeVelocity = relative;
            return collision;
        };
        const auto call = [phase](ICollision2DHandler& h, const std::shared_ptr<Collision2D>& c) {
            if (phase == Contacts::Enter) h.OnCollisionEnter2D(c);
            else if (phase == Contacts::Stay) h.OnCollisionStay2D(c);
            else h.OnCollisionExit2D(c);
        };
        const auto forA = record(b, a, gb.get(), pair.velocityB - pair.velocityA);
        const auto forB = record(a, b, ga.get(), pair.velocityA - pair.velocityB);
        Contacts::notify<ICollision2DHandler>(engine_, ga, [&](ICollision2DHandler& h) { call(h, forA); });
        Contacts::notify<ICollision2DHandler>(engine_, gb, [&](ICollision2DHandler& h) { call(h, forB); });
    }
}

RaycastHit2D PhysicsWorld2D::raycast(const Vector2& origin, const Vector2& direction, float distance,
                                     std::int32_t layerMask) {
    RaycastHit2D hit;
    const Vector2 dir = direction.normalized();
    if (dir == Vector2::zero || !(distance > 0.0f)) return hit;
    if (enrolled_) syncTransforms();
    const float length = std::min(distance, kLongestRay);
    struct Nearest : b2RayCastCallback {
        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
            Collider2D* collider = bodyOf(fixture)->collider.get();
            if (!collider) return -1.0f;
            const int layer = collider->gameObject()->layer();
            if (!((std::uint32_t(mask) >> layer) & 1u) || (collider->isTrigger && !triggers)) return -1.0f;
            found = collider;
            at = point;
            facing = normal;
            part = fraction;
            return fraction;
        }
        std::int32_t mask = 0;
        bool triggers = true;
        Collider2D* found = nullptr;
        b2Vec2 at{}, facing{};
        float part = 0.0f;
    } nearest;
    nearest.mask = layerMask;
    nearest.triggers = queriesHitTriggers;
    impl_->world.RayCast(&nearest, toB2(origin), toB2(origin + dir * length));
    if (!nearest.found) return hit;
    hit.collider = nearest.found;
    hit.point = fromB2(nearest.at);
    hit.normal = fromB2(nearest.facing);
    hit.fraction = nearest.part;
    hit.distance = nearest.part * length;
    return hit;
}

}  // namespace qelt
