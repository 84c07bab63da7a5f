/*
 * Forwards the static 3D queries to the current physics world and registers them for scripts. Each
 * query fetches the world anew and hands back its answer, so no state lives here. The ray and line
 * forms without a hit record still supply one, since the world's queries take one. Default
 * arguments exist only in the reflection block at the end; C++ callers spell out every argument.
 */
#include "engine/physics/Physics.h"

#include "engine/core/reflect/Registry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/WorldSettingsReflection.h"

namespace qelt {

namespace {
// Looked up on each call and not stored, so after an engine is replaced a query goes to the world
// that is current then, not to a stale reference.
PhysicsWorld& world() {
    return PhysicsWorld::current();
}
}  // namespace

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                      std::int32_t layerMask, QueryTriggerInteraction triggers) {
    // The world's query needs a record to write to; this one is dropped on return, and only the
    // yes or no answer leaves.
    RaycastHit ignored;
    return world().raycast(origin, direction, ignored, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hitInfo, float maxDistance,
                      std::int32_t layerMask, QueryTriggerInteraction triggers) {
    return world().raycast(origin, direction, hitInfo, maxDistance, layerMask, triggers);
}

// Reaches the world through the origin and direction form, which supplies the throwaway record.
bool Physics::Raycast(const Ray& ray, float maxDistance, std::int32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance, std::int32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return world().raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance, std::int32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    return world().raycastAll(origin, direction, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, std::int32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    return world().raycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, std::int32_t layerMask,
                       QueryTriggerInteraction triggers) {
    // A throwaway record, as in the plain Raycast. The two ends bound the segment, so there is no
    // distance to pass.
    RaycastHit ignored;
    return world().linecast(start, end, ignored, layerMask, triggers);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hitInfo, std::int32_t layerMask,
                       QueryTriggerInteraction triggers) {
    return world().linecast(start, end, hitInfo, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& position, float radius, std::int32_t layerMask,
                                              QueryTriggerInteraction triggers) {
    return world().overlapSphere(position, radius, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, std::int32_t layerMask,
                                           QueryTriggerInteraction triggers) {
    return world().overlapBox(center, halfExtents, orientation, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                               std::int32_t layerMask, QueryTriggerInteraction triggers) {
    return world().overlapCapsule(point0, point1, radius, layerMask, triggers);
}

bool Physics::CheckSphere(const Vector3& position, float radius, std::int32_t layerMask,
                          QueryTriggerInteraction triggers) {
    return world().checkSphere(position, radius, layerMask, triggers);
}

// Binds each enumerator to its name by hand; one added to the enum needs a row here before
// reflection can name it.
QELT_REFLECT_ENUM(QueryTriggerInteraction, "QueryTriggerInteraction") {
    e.values({{"UseGlobal", QueryTriggerInteraction::UseGlobal},
              {"Ignore", QueryTriggerInteraction::Ignore},
              {"Collide", QueryTriggerInteraction::Collide}});
}

QELT_REFLECT(Physics) {
    using Q = QueryTriggerInteraction;
    // Shared by the registrations below, so the overloads of one query agree on their defaults.
    // Rays and lines start from DefaultRaycastLayers, overlap queries and CheckSphere from
    // AllLayers.
    constexpr float inf = PhysicsWorld::kInfinity;
    constexpr std::int32_t rayLayers = Physics::DefaultRaycastLayers;
    constexpr std::int32_t all = Physics::AllLayers;
    // The 2D class registers its world's settings through this same helper, so a change to it
    // reaches both.
    reflectWorldSettings<PhysicsWorld>(cls);

    // The hit forms come first: a record among the arguments decides for them.
    cls.staticMethod(
        "Raycast",
        static_cast<bool (*)(const Vector3&, const Vector3&, RaycastHit&, float, std::int32_t, Q)>(
            &Physics::Raycast),
        defaults(inf, rayLayers, Q::UseGlobal));
    // The cast picks one overload of Raycast, as the bare name would be ambiguous, and its
    // signature has to match the declaration exactly. The defaults stand for the last three
    // parameters, so a script's Raycast(ray, hit) runs as Raycast(ray, hit, inf, rayLayers,
    // UseGlobal).
    cls.staticMethod(
        "Raycast", static_cast<bool (*)(const Ray&, RaycastHit&, float, std::int32_t, Q)>(&Physics::Raycast),
        defaults(inf, rayLayers, Q::UseGlobal));
    cls.staticMethod(
        "Raycast",
        static_cast<bool (*)(const Vector3&, const Vector3&, float, std::int32_t, Q)>(&Physics::Raycast),
        defaults(inf, rayLayers, Q::UseGlobal));
    // The number straight after the ray is the distance: Raycast(ray, 10) uses 10 as maxDistance
    // and fills in the mask and the trigger setting.
    cls.staticMethod("Raycast", static_cast<bool (*)(const Ray&, float, std::int32_t, Q)>(&Physics::Raycast),
                     defaults(inf, rayLayers, Q::UseGlobal));
    cls.staticMethod(
        "RaycastAll",
        static_cast<std::vector<RaycastHit> (*)(const Vector3&, const Vector3&, float, std::int32_t, Q)>(
            &Physics::RaycastAll),
        defaults(inf, rayLayers, Q::UseGlobal));
    cls.staticMethod(
        "RaycastAll",
        static_cast<std::vector<RaycastHit> (*)(const Ray&, float, std::int32_t, Q)>(&Physics::RaycastAll),
        defaults(inf, rayLayers, Q::UseGlobal));
    // Two defaults and not three, because a line has no maxDistance; again the hit form comes
    // before the plain one.
    cls.staticMethod("Linecast",
                     static_cast<bool (*)(const Vector3&, const Vector3&, RaycastHit&, std::int32_t, Q)>(
                         &Physics::Linecast),
                     defaults(rayLayers, Q::UseGlobal));
    cls.staticMethod(
        "Linecast",
        static_cast<bool (*)(const Vector3&, const Vector3&, std::int32_t, Q)>(&Physics::Linecast),
        defaults(rayLayers, Q::UseGlobal));
    // From here on each name has a single overload, so no cast is needed.
    cls.staticMethod("OverlapSphere", &Physics::OverlapSphere, defaults(all, Q::UseGlobal));
    // The orientation is defaulted as well: a script that gives just center and halfExtents gets
    // an unrotated box tested against AllLayers.
    cls.staticMethod("OverlapBox", &Physics::OverlapBox, defaults(Quaternion::identity, all, Q::UseGlobal));
    cls.staticMethod("OverlapCapsule", &Physics::OverlapCapsule, defaults(all, Q::UseGlobal));
    cls.staticMethod("CheckSphere", &Physics::CheckSphere, defaults(all, Q::UseGlobal));
}

}  // namespace qelt
