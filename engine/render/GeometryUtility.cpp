#include "engine/render/GeometryUtility.h"

#include <cmath>

#include "engine/render/Camera.h"

namespace qelt {

namespace {

Plane planeOf(const Vector4& coefficients) {
    const Vector3 n(coefficients.x, coefficients.y, coefficients.z);
    const float length = n.magnitude();
    if (length <= 0.0f) return Plane(Vector3(0, 0, 0), 0.0f);
    Plane p;
    p.normal = n / length;
    p.distance = coefficients.w / length;
    return p;
}

}  // namespace

std::array<Plane, 6> GeometryUtility::calculateFrustumPlanes(const Matrix4x4& m) {
    // Each clip-space bound -w <= x, y, z <= w is a plane in world space formed from the matrix rows.
    const Vector4 r0 = m.getRow(0);
    const Vector4 r1 = m.getRow(1);
    const Vector4 r2 = m.getRow(2);
    const Vector4 r3 = m.getRow(3);
    return {planeOf(r3 + r0), planeOf(r3 - r0), planeOf(r3 + r1),
            planeOf(r3 - r1), planeOf(r3 + r2), planeOf(r3 - r2)};
}

std::array<Plane, 6> GeometryUtility::calculateFrustumPlanes(const Camera& camera) {
    return calculateFrustumPlanes(camera.projectionMatrix() * camera.worldToCameraMatrix());
}

bool GeometryUtility::testPlanesAABB(const Plane* planes, int count, const Bounds& bounds) {
    for (int i = 0; i < count; ++i) {
        const Plane& p = planes[i];
        // The box corner farthest along the normal decides whether the box is wholly behind.
        const float reach = std::abs(p.normal.x) * bounds.extents.x +
                            std::abs(p.normal.y) * bounds.extents.y + std::abs(p.normal.z) * bounds.extents.z;
        if (p.getDistanceToPoint(bounds.center) + reach < 0.0f) return false;
    }
    return true;
}

}  // namespace qelt
