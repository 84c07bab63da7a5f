#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RaycastHit.h"

namespace qelt {

// The 3D world's ray and segment queries in a form without output parameters: the hit forms
// take the record as an ordinary argument, let the world fill it and hand the same record back.
// Every query runs on the calling (main) thread against the current engine's world; nothing is
// cached. The other script utilities run their ray queries through this class too, so the world's
// query calls sit in one place.
class PhysicsRayExtend {
public:
    static constexpr float kInfinity = PhysicsWorld::kInfinity;
    static constexpr std::int32_t kDefaultLayers = PhysicsWorld::kDefaultRaycastLayers;
    using Triggers = QueryTriggerInteraction;

    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kInfinity,
                        std::int32_t layerMask = kDefaultLayers, Triggers triggers = Triggers::UseGlobal);
    static bool Raycast(const Ray& ray, float maxDistance = kInfinity,
                        std::int32_t layerMask = kDefaultLayers, Triggers triggers = Triggers::UseGlobal);
    // The nearest hit within maxDistance, or the record as the world leaves it (its collider
    // empty for a fresh record) when nothing is hit.
    static RaycastHit& Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hitInfo,
                               float maxDistance = kInfinity, std::int32_t layerMask = kDefaultLayers,
                               Triggers triggers = Triggers::UseGlobal);
    static RaycastHit& Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance = kInfinity,
                               std::int32_t layerMask = kDefaultLayers,
                               Triggers triggers = Triggers::UseGlobal);

    // Every collider along the ray, in the world's order (nearest first).
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = kInfinity,
                                              std::int32_t layerMask = kDefaultLayers,
                                              Triggers triggers = Triggers::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              std::int32_t layerMask = kDefaultLayers,
                                              Triggers triggers = Triggers::UseGlobal);
    // Fills `hits` from the front with at most hits.size() records; returns how many it filled.
    static int RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::vector<RaycastHit>& hits,
                               float maxDistance = kInfinity, std::int32_t layerMask = kDefaultLayers,
                               Triggers triggers = Triggers::UseGlobal);

    static bool Linecast(const Vector3& start, const Vector3& end, std::int32_t layerMask = kDefaultLayers,
                         Triggers triggers = Triggers::UseGlobal);
    static RaycastHit& Linecast(const Vector3& start, const Vector3& end, RaycastHit& hitInfo,
                                std::int32_t layerMask = kDefaultLayers,
                                Triggers triggers = Triggers::UseGlobal);
};

}  // namespace qelt
