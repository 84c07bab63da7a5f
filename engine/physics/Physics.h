/*
 * Gives ray, line and volume queries a common calling pattern: geometry first, then a hit record
 * and a reach where the query has them, then the layer mask and the trigger setting. The class
 * holds constants and static functions but no state, so it needs no instance. The bool forms tell
 * whether something was found, while the vector forms return their findings by value.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RaycastHit.h"

namespace qelt {

// A declaration is enough here, since the overlap queries only name pointers to it; code that
// looks inside a result includes Collider.h itself.
class Collider;

// The scripts' view of the current engine's 3D world: its settings and queries as static
// members, each forwarding to PhysicsWorld::current(). Hit forms fill the caller's record in place.
class Physics {
public:
    // Taken from PhysicsWorld, so the values scripts see can't drift from the world's own. The
    // cast gives the layer the same type as the masks.
    static constexpr std::int32_t IgnoreRaycastLayer = std::int32_t(PhysicsWorld::kIgnoreRaycastLayer);
    static constexpr std::int32_t DefaultRaycastLayers = PhysicsWorld::kDefaultRaycastLayers;
    static constexpr std::int32_t AllLayers = PhysicsWorld::kAllLayers;

    // C++ callers pass every argument; the defaults that scripts rely on are given in the
    // reflection block of Physics.cpp, so changing one means editing it there.
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                        std::int32_t layerMask, QueryTriggerInteraction triggers);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hitInfo,
                        float maxDistance, std::int32_t layerMask, QueryTriggerInteraction triggers);
    static bool Raycast(const Ray& ray, float maxDistance, std::int32_t layerMask,
                        QueryTriggerInteraction triggers);
    static bool Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance, std::int32_t layerMask,
                        QueryTriggerInteraction triggers);
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance, std::int32_t layerMask,
                                              QueryTriggerInteraction triggers);
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, std::int32_t layerMask,
                                              QueryTriggerInteraction triggers);
    static bool Linecast(const Vector3& start, const Vector3& end, std::int32_t layerMask,
                         QueryTriggerInteraction triggers);
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hitInfo,
                         std::int32_t layerMask, QueryTriggerInteraction triggers);

    // The results are plain pointers and not Ref handles, so they don't show when a collider has
    // since been destroyed; hold a Ref to keep track of one for longer.
    static std::vector<Collider*> OverlapSphere(const Vector3& position, float radius, std::int32_t layerMask,
                                                QueryTriggerInteraction triggers);
    static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                             const Quaternion& orientation, std::int32_t layerMask,
                                             QueryTriggerInteraction triggers);
    static std::vector<Collider*> OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                                 std::int32_t layerMask, QueryTriggerInteraction triggers);
    static bool CheckSphere(const Vector3& position, float radius, std::int32_t layerMask,
                            QueryTriggerInteraction triggers);
};

}  // namespace qelt
