/*
 * Gives scripts ray, line, point, circle and box queries on the 2D scene without their holding a
 * world object. Each query takes a layer mask that picks the colliders it may report, and comes in
 * two forms: a single result or a vector of them. The class has no data beyond its mask constants,
 * so callers need no instance.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/physics/PhysicsWorld2D.h"
#include "engine/physics/RaycastHit2D.h"

namespace qelt {

class Collider2D;

// The scripts' view of the current engine's 2D world: settings and queries as static members,
// each forwarding to PhysicsWorld2D::current(). Ray queries answer a hit record whose collider is
// empty when nothing was hit.
class Physics2D {
public:
    // A mask, not a layer number: the shift sets bit 2, giving 4, so it selects layer 2 alone.
    static constexpr std::int32_t IgnoreRaycastLayer = 1 << 2;
    static constexpr std::int32_t DefaultRaycastLayers = PhysicsWorld2D::kDefaultRaycastLayers;
    // All 32 bits of -1 are set, so no layer is left out.
    static constexpr std::int32_t AllLayers = -1;

    static RaycastHit2D Raycast(const Vector2& origin, const Vector2& direction, float distance,
                                std::int32_t layerMask);
    static std::vector<RaycastHit2D> RaycastAll(const Vector2& origin, const Vector2& direction,
                                                float distance, std::int32_t layerMask);
    // Takes two end points, where Raycast takes a direction and a distance.
    static RaycastHit2D Linecast(const Vector2& start, const Vector2& end, std::int32_t layerMask);
    static std::vector<RaycastHit2D> LinecastAll(const Vector2& start, const Vector2& end,
                                                 std::int32_t layerMask);
    static Collider2D* OverlapPoint(const Vector2& point, std::int32_t layerMask);
    static std::vector<Collider2D*> OverlapPointAll(const Vector2& point, std::int32_t layerMask);
    static Collider2D* OverlapCircle(const Vector2& point, float radius, std::int32_t layerMask);
    static std::vector<Collider2D*> OverlapCircleAll(const Vector2& point, float radius,
                                                     std::int32_t layerMask);
    static Collider2D* OverlapBox(const Vector2& point, const Vector2& size, float angle,
                                  std::int32_t layerMask);
    static std::vector<Collider2D*> OverlapBoxAll(const Vector2& point, const Vector2& size, float angle,
                                                  std::int32_t layerMask);
};

}  // namespace qelt
