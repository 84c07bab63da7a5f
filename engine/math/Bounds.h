#pragma once

#include <string>

#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace qelt {

// Axis-aligned box from a center and half-size extents.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    // `size` is the full size; extents are half of it.
    constexpr Bounds(const Vector3& center_, const Vector3& size)
        : center(center_), extents(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f) {}

    Vector3 size() const { return extents * 2.0f; }
    void setSize(const Vector3& s) { extents = s * 0.5f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void setMin(const Vector3& v) { setMinMax(v, max()); }
    void setMax(const Vector3& v) { setMinMax(min(), v); }
    void setMinMax(const Vector3& min, const Vector3& max);

    void encapsulate(const Vector3& point);
    void encapsulate(const Bounds& other);
    void expand(float amount);
    void expand(const Vector3& amount);
    // Faces inclusive.
    bool contains(const Vector3& point) const;
    // Touching faces count as intersecting.
    bool intersects(const Bounds& other) const;
    bool intersectRay(const Ray& ray) const;
    // Distance along the ray to the entry face; negative when the origin is inside. False when missed.
    bool intersectRay(const Ray& ray, float& distance) const;
    float sqrDistance(const Vector3& point) const;
    Vector3 closestPoint(const Vector3& point) const;
    // "Center: (0.0, 0.0, 0.0), Extents: (0.5, 0.5, 0.5)"
    std::string toString() const;
};

// Approximate, component vectors compared as 3-vectors.
inline bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
inline bool operator!=(const Bounds& a, const Bounds& b) {
    return !(a == b);
}

}  // namespace qelt
