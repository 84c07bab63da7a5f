#pragma once

#include <array>

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"

namespace qelt {

class Camera;

// Frustum planes and box tests for culling. Planes come in the order left, right, bottom, top,
// near, far, with normals pointing into the frustum.
class GeometryUtility {
public:
    // Planes of the clip volume of `worldToProjection` (projection x view).
    static std::array<Plane, 6> calculateFrustumPlanes(const Matrix4x4& worldToProjection);
    static std::array<Plane, 6> calculateFrustumPlanes(const Camera& camera);
    // True when the box is inside or crosses every plane (a conservative test: a box near a
    // frustum corner may pass although it lies outside).
    static bool testPlanesAABB(const Plane* planes, int count, const Bounds& bounds);
    static bool testPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds) {
        return testPlanesAABB(planes.data(), 6, bounds);
    }
};

}  // namespace qelt
