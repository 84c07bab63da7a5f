/*
 * Maps a screen point onto a rectangle in steps that build on each other: a point on its plane,
 * the same point in local space, then a containment test. A failure in the first step is passed up
 * as false and leaves the output argument unwritten.
 */
#include "engine/ui/RectTransformUtility.h"

#include <cmath>

#include "engine/core/RectTransform.h"
#include "engine/math/Plane.h"

namespace qelt {

bool RectTransformUtility::screenPointToWorldPointInRectangle(const RectTransform& rect,
                                                              const Vector2& screenPoint,
                                                              Vector3& worldPoint) {
    const Vector3 normal = rect.rotation() * Vector3::back;
    const Plane plane(normal, rect.position());
    // The line through the screen point along the view axis, met wherever it crosses the plane.
    const float along = Vector3::dot(normal, Vector3::forward);
    // The view line runs along the plane here, so the division below would blow up.
    if (std::fabs(along) < 1e-6f) return false;
    const Vector3 origin(screenPoint.x, screenPoint.y, 0.0f);
    // For an unrotated rectangle at z = 5 the distance is 5 and along is -1, so enter is 5. It can
    // be negative, and such a plane is still met.
    const float enter = -plane.getDistanceToPoint(origin) / along;
    worldPoint = origin + Vector3::forward * enter;
    return true;
}

bool RectTransformUtility::screenPointToLocalPointInRectangle(const RectTransform& rect,
                                                              const Vector2& screenPoint,
                                                              Vector2& localPoint) {
    Vector3 world;
    if (!screenPointToWorldPointInRectangle(rect, screenPoint, world)) return false;
    const Vector3 local = rect.inverseTransformPoint(world);
    localPoint = Vector2(local.x, local.y);
    return true;
}

bool RectTransformUtility::rectangleContainsScreenPoint(const RectTransform& rect,
                                                        const Vector2& screenPoint) {
    Vector2 local;
    if (!screenPointToLocalPointInRectangle(rect, screenPoint, local)) return false;
    // Testing in local space takes the rectangle's rotation and scale into account.
    return rect.rect().contains(local);
}

}  // namespace qelt
