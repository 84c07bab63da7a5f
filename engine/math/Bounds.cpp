/*
 * Grows and queries an axis-aligned box stored as center and extents. The corners are derived on
 * each call through min() and max(), and encapsulate turns changed corners back into the stored
 * form with setMinMax.
 */
#include "engine/math/Bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt {

void Bounds::setMinMax(const Vector3& mn, const Vector3& mx) {
    // The corners are not reordered, so mn must not exceed mx on an axis. Corners (0, 0, 0) and
    // (2, 4, 6) give extents and center of (1, 2, 3).
    extents = (mx - mn) * 0.5f;
    center = mn + extents;
}

void Bounds::encapsulate(const Vector3& point) {
    setMinMax(Vector3::min(min(), point), Vector3::max(max(), point));
}

void Bounds::encapsulate(const Bounds& other) {
    // Two opposite corners are enough to cover an axis-aligned box.
    encapsulate(other.center - other.extents);
    encapsulate(other.center + other.extents);
}

void Bounds::expand(float amount) {
    // The amount is added to the full size, so 2 moves each face out by 1.
    float h = amount * 0.5f;
    extents += Vector3(h, h, h);
}

void Bounds::expand(const Vector3& amount) {
    extents += amount * 0.5f;
}

bool Bounds::contains(const Vector3& p) const {
    Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool Bounds::intersects(const Bounds& o) const {
    Vector3 mn = min(), mx = max(), omn = o.min(), omx = o.max();
    return mn.x <= omx.x && mx.x >= omn.x && mn.y <= omx.y && mx.y >= omn.y && mn.z <= omx.z && mx.z >= omn.z;
}

bool Bounds::intersectRay(const Ray& ray) const {
    float d;
    return intersectRay(ray, d);
}

// Intersects the ray's parameter ranges for the three slabs. For a box from -1 to 1 on each axis,
// origin (-3, 0, 0) and direction (1, 0, 0) give the range 2 to 4, so distance is 2; from the
// box's center it is -1.
bool Bounds::intersectRay(const Ray& ray, float& distance) const {
    Vector3 mn = min(), mx = max();
    float tMin = -std::numeric_limits<float>::infinity();
    float tMax = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        float o = ray.origin[axis];
        float d = ray.direction[axis];
        if (std::fabs(d) < 1e-12f) {
            // Parallel to this slab: inside it or never.
            if (o < mn[axis] || o > mx[axis]) {
                distance = 0.0f;
                return false;
            }
            continue;
        }
        float t1 = (mn[axis] - o) / d;
        float t2 = (mx[axis] - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
    }
    // An empty common range misses the box, and a negative tMax puts the whole box behind the
    // origin.
    if (tMax < tMin || tMax < 0.0f) {
        distance = 0.0f;
        return false;
    }
    distance = tMin;
    return true;
}

float Bounds::sqrDistance(const Vector3& point) const {
    return (closestPoint(point) - point).sqrMagnitude();
}

// Clamps each component to the box, so a point inside comes back unchanged and its sqrDistance is
// 0.
Vector3 Bounds::closestPoint(const Vector3& point) const {
    return Vector3::max(min(), Vector3::min(max(), point));
}

std::string Bounds::toString() const {
    return "Center: " + center.toString() + ", Extents: " + extents.toString();
}

}  // namespace qelt
