#pragma once

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

class RectTransform;

// Conversions between screen points and interface rectangles. Screen points meet the scene along
// the view axis (z): this is exact for screen-space canvases, whose world units are pixels.
class RectTransformUtility {
public:
    // The point of the rectangle's plane under the screen point; false when the plane is edge-on.
    static bool screenPointToWorldPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                   Vector3& worldPoint);
    static bool screenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                                   Vector2& localPoint);
    static bool rectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint);
    static Vector2 worldToScreenPoint(const Vector3& worldPoint) { return {worldPoint.x, worldPoint.y}; }
};

}  // namespace qelt
