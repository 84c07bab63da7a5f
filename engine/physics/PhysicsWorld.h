#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/LayerCollisionMatrix.h"
#include "engine/physics/RaycastHit.h"

namespace qelt {

class Collider;
class Engine;

// Whether trigger colliders count for a query: the world's setting, never, or always.
enum class QueryTriggerInteraction : int { UseGlobal = 0, Ignore = 1, Collide = 2 };

// The 3D simulation of one engine. It steps once per fixed step, after the behaviours'
// fixedUpdate: placements changed by scripts move their bodies, simulated bodies move their
// objects, and then contact and trigger events (enter, stay, exit) go to the receivers among the
// components of both objects involved.
class PhysicsWorld {
public:
    static constexpr int kLayerCount = LayerCollisionMatrix::kLayerCount;
    static constexpr std::uint32_t kIgnoreRaycastLayer = 1u << 2;
    static constexpr std::int32_t kDefaultRaycastLayers = ~std::int32_t(kIgnoreRaycastLayer);
    static constexpr std::int32_t kAllLayers = -1;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The world of the current engine, made (and hooked into its fixed step) on first use; it
    // lives as long as that engine's frame loop. Throws std::logic_error when no engine exists.
    static PhysicsWorld& current();

    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Takes a new collider in; its body is built at the next step (or query).
    void enrol(Collider* collider);

    // One simulation step of `seconds` (the fixed step calls it with the fixed delta time).
    void step(float seconds);
    // Brings bodies in line with the placement of their objects without simulating.
    void syncTransforms();
    // When set, every query first brings bodies in line with moved objects; otherwise a query
    // sees placements as of the last step (or syncTransforms), and only new colliders join at once.
    bool autoSyncTransforms = false;

    Vector3 gravity() const { return gravity_; }
    void setGravity(const Vector3& gravity);
    // Whether queries hit triggers when they ask for the global setting.
    bool queriesHitTriggers = true;

    void ignoreLayerCollision(int layer1, int layer2, bool ignore = true);
    bool getIgnoreLayerCollision(int layer1, int layer2) const;

    // The nearest hit along the ray within maxDistance; hit is left as it was when nothing is hit.
    bool raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                 float maxDistance = kInfinity, std::int32_t layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                 std::int32_t layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
    }
    // Every collider along the ray (its nearest hit), nearest first.
    std::vector<RaycastHit> raycastAll(const Vector3& origin, const Vector3& direction,
                                       float maxDistance = kInfinity,
                                       std::int32_t layerMask = kDefaultRaycastLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The nearest colliders along the ray (one hit each), nearest first, written into the caller's
    // buffer; returns how many were written. Allocates nothing, so scripts may call it every frame.
    int raycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                        float maxDistance = kInfinity, std::int32_t layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The first collider on the segment from start to end.
    bool linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                  std::int32_t layerMask = kDefaultRaycastLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Colliders that touch or overlap a shape placed in the world, once each. The NonAlloc forms
    // write into the caller's buffer (as many as fit) and return how many they wrote.
    std::vector<Collider*> overlapSphere(
        const Vector3& position, float radius, std::int32_t layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    int overlapSphereNonAlloc(const Vector3& position, float radius, std::span<Collider*> results,
                              std::int32_t layerMask = kAllLayers,
                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    std::vector<Collider*> overlapBox(const Vector3& center, const Vector3& halfExtents,
                                      const Quaternion& orientation = Quaternion::identity,
                                      std::int32_t layerMask = kAllLayers,
                                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    int overlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                           const Quaternion& orientation = Quaternion::identity,
                           std::int32_t layerMask = kAllLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The capsule round the segment from point0 to point1.
    std::vector<Collider*> overlapCapsule(
        const Vector3& point0, const Vector3& point1, float radius, std::int32_t layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    int overlapCapsuleNonAlloc(const Vector3& point0, const Vector3& point1, float radius,
                               std::span<Collider*> results, std::int32_t layerMask = kAllLayers,
                               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Whether anything overlaps the sphere.
    bool checkSphere(const Vector3& position, float radius, std::int32_t layerMask = kAllLayers,
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

private:
    struct Probe;
    void syncForQuery();
    int castRay(const Vector3& origin, const Vector3& direction, float maxDistance, std::int32_t layerMask,
                QueryTriggerInteraction triggers, RaycastHit* buffer, std::size_t capacity,
                std::vector<RaycastHit>* grow);
    int overlap(const Probe& probe, std::int32_t layerMask, QueryTriggerInteraction triggers,
                Collider** buffer, std::size_t capacity, std::vector<Collider*>* grow);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    Engine& engine_;
    Vector3 gravity_{0.0f, -9.81f, 0.0f};
    LayerCollisionMatrix layers_;
    bool enrolled_ = false;
};

}  // namespace qelt
