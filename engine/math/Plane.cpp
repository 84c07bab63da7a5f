/*
 * Builds planes and answers point and ray queries about them. The point and three-point
 * constructors delegate to the matching setters, which normalise the normal first and then derive
 * distance from it. The queries read dot(normal, p) + distance as a signed length, which holds
 * only while the normal has unit length.
 */
#include "engine/math/Plane.h"

#include <cstdio>

#include "engine/math/Mathf.h"

namespace qelt {

Plane::Plane(const Vector3& inNormal, const Vector3& inPoint) {
    setNormalAndPosition(inNormal, inPoint);
}

// d is stored unscaled: normal (0, 2, 0) with d = 4 describes y = -4, not y = -2.
Plane::Plane(const Vector3& inNormal, float d) : normal(inNormal.normalized()), distance(d) {}

Plane::Plane(const Vector3& a, const Vector3& b, const Vector3& c) {
    set3Points(a, b, c);
}

void Plane::setNormalAndPosition(const Vector3& inNormal, const Vector3& inPoint) {
    normal = inNormal.normalized();
    distance = -Vector3::dot(normal, inPoint);
}

void Plane::set3Points(const Vector3& a, const Vector3& b, const Vector3& c) {
    // Winding picks the facing: swapping b and c flips the normal.
    normal = Vector3::cross(b - a, c - a).normalized();
    distance = -Vector3::dot(normal, a);
}

bool Plane::sameSide(const Vector3& a, const Vector3& b) const {
    float da = getDistanceToPoint(a);
    float db = getDistanceToPoint(b);
    return (da > 0.0f && db > 0.0f) || (da <= 0.0f && db <= 0.0f);
}

Vector3 Plane::closestPointOnPlane(const Vector3& point) const {
    return point - normal * (Vector3::dot(normal, point) + distance);
}

bool Plane::raycast(const Ray& ray, float& enter) const {
    float vdot = Vector3::dot(ray.direction, normal);
    float ndot = -Vector3::dot(ray.origin, normal) - distance;
    if (Mathf::approximately(vdot, 0.0f)) {
        enter = 0.0f;
        return false;
    }
    enter = ndot / vdot;
    // An origin lying on the plane yields enter 0 and counts as a miss.
    return enter > 0.0f;
}

std::string Plane::toString() const {
    char buf[200];
    std::snprintf(buf, sizeof buf, "(normal:(%.1f, %.1f, %.1f), distance:%.1f)",
                  static_cast<double>(normal.x), static_cast<double>(normal.y), static_cast<double>(normal.z),
                  static_cast<double>(distance));
    return buf;
}

}  // namespace qelt
