/*
 * Forwards the static 2D queries to the current 2D world and registers them for scripts. The
 * single forms return one hit by value or one collider by pointer, and the All forms return
 * vectors; none fills a caller's record or takes a trigger setting as the 3D ones do. Raycast is
 * registered one arity at a time, the other queries once with trailing defaults.
 */
#include "engine/physics/Physics2D.h"

#include "engine/core/reflect/Registry.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/WorldSettingsReflection.h"

namespace qelt {

namespace {
// Fetched per call, so no reference is kept here that could outlive its engine.
PhysicsWorld2D& world() {
    return PhysicsWorld2D::current();
}
}  // namespace

RaycastHit2D Physics2D::Raycast(const Vector2& origin, const Vector2& direction, float distance,
                                std::int32_t layerMask) {
    return world().raycast(origin, direction, distance, layerMask);
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(const Vector2& origin, const Vector2& direction,
                                                float distance, std::int32_t layerMask) {
    return world().raycastAll(origin, direction, distance, layerMask);
}

RaycastHit2D Physics2D::Linecast(const Vector2& start, const Vector2& end, std::int32_t layerMask) {
    return world().linecast(start, end, layerMask);
}

std::vector<RaycastHit2D> Physics2D::LinecastAll(const Vector2& start, const Vector2& end,
                                                 std::int32_t layerMask) {
    return world().linecastAll(start, end, layerMask);
}

// A single pointer has no room for several matches: which one comes back is up to the world, and
// OverlapPointAll returns a list instead.
Collider2D* Physics2D::OverlapPoint(const Vector2& point, std::int32_t layerMask) {
    return world().overlapPoint(point, layerMask);
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(const Vector2& point, std::int32_t layerMask) {
    return world().overlapPointAll(point, layerMask);
}

Collider2D* Physics2D::OverlapCircle(const Vector2& point, float radius, std::int32_t layerMask) {
    return world().overlapCircle(point, radius, layerMask);
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(const Vector2& point, float radius,
                                                     std::int32_t layerMask) {
    return world().overlapCircleAll(point, radius, layerMask);
}

Collider2D* Physics2D::OverlapBox(const Vector2& point, const Vector2& size, float angle,
                                  std::int32_t layerMask) {
    return world().overlapBox(point, size, angle, layerMask);
}

std::vector<Collider2D*> Physics2D::OverlapBoxAll(const Vector2& point, const Vector2& size, float angle,
                                                  std::int32_t layerMask) {
    return world().overlapBoxAll(point, size, angle, layerMask);
}

QELT_REFLECT(Physics2D) {
    // Both must stay constexpr: the lambdas below capture nothing and can read these locals only
    // as constants. The one mask serves every query here, overlaps included, whereas the 3D
    // overlaps default to AllLayers.
    constexpr float inf = PhysicsWorld2D::kInfinity;
    constexpr std::int32_t layers = Physics2D::DefaultRaycastLayers;
    reflectWorldSettings<PhysicsWorld2D>(cls);
    // Each arity its own overload, so a script's call goes straight to the query.
    cls.staticMethod<&Physics2D::Raycast>("Raycast");
    // Calls the world itself and not Physics2D::Raycast, so a change to that function's body has
    // to be repeated in both lambdas. A script's Raycast(o, d, 5) lands here and gets the default
    // mask.
    cls.staticMethod("Raycast", [](const Vector2& o, const Vector2& d, float distance) {
        return world().raycast(o, d, distance, layers);
    });
    cls.staticMethod("Raycast",
                     [](const Vector2& o, const Vector2& d) { return world().raycast(o, d, inf, layers); });
    cls.staticMethod("RaycastAll", &Physics2D::RaycastAll, defaults(inf, layers));
    cls.staticMethod("Linecast", &Physics2D::Linecast, defaults(layers));
    cls.staticMethod("LinecastAll", &Physics2D::LinecastAll, defaults(layers));
    cls.staticMethod("OverlapPoint", &Physics2D::OverlapPoint, defaults(layers));
    cls.staticMethod("OverlapPointAll", &Physics2D::OverlapPointAll, defaults(layers));
    cls.staticMethod("OverlapCircle", &Physics2D::OverlapCircle, defaults(layers));
    cls.staticMethod("OverlapCircleAll", &Physics2D::OverlapCircleAll, defaults(layers));
    // Angle and mask are both defaulted, so OverlapBox(point, size) runs with angle 0 and
    // DefaultRaycastLayers.
    cls.staticMethod("OverlapBox", &Physics2D::OverlapBox, defaults(0.0f, layers));
    cls.staticMethod("OverlapBoxAll", &Physics2D::OverlapBoxAll, defaults(0.0f, layers));
}

}  // namespace qelt
