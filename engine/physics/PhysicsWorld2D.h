#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/physics/LayerCollisionMatrix.h"
#include "engine/physics/RaycastHit2D.h"

class b2Shape;

namespace qelt {

class Collider2D;
class Engine;

// The 2D simulation of one engine, in the x-y plane of the scene. It steps once per fixed step,
// after the behaviours' fixedUpdate: placements changed by scripts move their bodies, simulated
// bodies move their objects (position and rotation about z), then contact and trigger events
// (enter, stay, exit) go to the receivers among the components of both objects involved.
class PhysicsWorld2D {
public:
    static constexpr int kLayerCount = LayerCollisionMatrix::kLayerCount;
    static constexpr std::int32_t kDefaultRaycastLayers = ~std::int32_t(1u << 2);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The world of the current engine, made (and hooked into its fixed step) on first use.
    // Throws std::logic_error when no engine exists.
    static PhysicsWorld2D& current();

    explicit PhysicsWorld2D(Engine& engine);
    ~PhysicsWorld2D();
    PhysicsWorld2D(const PhysicsWorld2D&) = delete;
    PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

    void enrol(Collider2D* collider);
    void step(float seconds);
    void syncTransforms();

    Vector2 gravity() const { return gravity_; }
    void setGravity(const Vector2& gravity);
    bool queriesHitTriggers = true;

    void ignoreLayerCollision(int layer1, int layer2, bool ignore = true);
    bool getIgnoreLayerCollision(int layer1, int layer2) const;

    // When set, every query first brings bodies in line with moved objects (as for 3D).
    bool autoSyncTransforms = false;

    // The nearest collider along the ray; a record with an empty collider when nothing is hit.
    RaycastHit2D raycast(const Vector2& origin, const Vector2& direction, float distance = kInfinity,
                         std::int32_t layerMask = kDefaultRaycastLayers);
    // Every collider along the ray (its nearest hit), nearest first.
    std::vector<RaycastHit2D> raycastAll(const Vector2& origin, const Vector2& direction,
                                         float distance = kInfinity,
                                         std::int32_t layerMask = kDefaultRaycastLayers);
    // The nearest colliders along the ray written into the caller's buffer; returns how many.
    int raycastNonAlloc(const Vector2& origin, const Vector2& direction, std::span<RaycastHit2D> results,
                        float distance = kInfinity, std::int32_t layerMask = kDefaultRaycastLayers);
    // The first collider on the segment from start to end, and every one on it.
    RaycastHit2D linecast(const Vector2& start, const Vector2& end,
                          std::int32_t layerMask = kDefaultRaycastLayers);
    std::vector<RaycastHit2D> linecastAll(const Vector2& start, const Vector2& end,
                                          std::int32_t layerMask = kDefaultRaycastLayers);

    // Colliders containing the point, or overlapping a circle or a box (angle in degrees).
    // The single forms answer the collider nearest the viewer (lowest z), or null.
    Collider2D* overlapPoint(const Vector2& point, std::int32_t layerMask = kDefaultRaycastLayers);
    std::vector<Collider2D*> overlapPointAll(const Vector2& point,
                                             std::int32_t layerMask = kDefaultRaycastLayers);
    Collider2D* overlapCircle(const Vector2& point, float radius,
                              std::int32_t layerMask = kDefaultRaycastLayers);
    std::vector<Collider2D*> overlapCircleAll(const Vector2& point, float radius,
                                              std::int32_t layerMask = kDefaultRaycastLayers);
    Collider2D* overlapBox(const Vector2& point, const Vector2& size, float angle,
                           std::int32_t layerMask = kDefaultRaycastLayers);
    std::vector<Collider2D*> overlapBoxAll(const Vector2& point, const Vector2& size, float angle,
                                           std::int32_t layerMask = kDefaultRaycastLayers);

private:
    void syncForQuery();
    int castRay(const Vector2& origin, const Vector2& direction, float distance, std::int32_t layerMask,
                RaycastHit2D* buffer, std::size_t capacity, std::vector<RaycastHit2D>* grow);
    std::vector<Collider2D*> overlap(const b2Shape* probe, const Vector2& at, float angle,
                                     std::int32_t layerMask);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    Engine& engine_;
    Vector2 gravity_{0.0f, -9.81f};
    LayerCollisionMatrix layers_;
    bool enrolled_ = false;
};

}  // namespace qelt
