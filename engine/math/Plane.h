#pragma once

#include <string>

#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace qelt {

// Plane of points p with dot(normal, p) + distance == 0; the normal is kept normalized.
struct Plane {
    Vector3 normal;
    float distance = 0.0f;

    Plane() = default;
    Plane(const Vector3& inNormal, const Vector3& inPoint);
    Plane(const Vector3& inNormal, float d);
    Plane(const Vector3& a, const Vector3& b, const Vector3& c);

    void setNormalAndPosition(const Vector3& inNormal, const Vector3& inPoint);
    void set3Points(const Vector3& a, const Vector3& b, const Vector3& c);
    void flip() {
        normal = -normal;
        distance = -distance;
    }
    Plane flipped() const {
        Plane p = *this;
        p.flip();
        return p;
    }
    void translate(const Vector3& translation) { distance += Vector3::dot(normal, translation); }

    float getDistanceToPoint(const Vector3& point) const { return Vector3::dot(normal, point) + distance; }
    // True on the side the normal points to.
    bool getSide(const Vector3& point) const { return getDistanceToPoint(point) > 0.0f; }
    bool sameSide(const Vector3& a, const Vector3& b) const;
    Vector3 closestPointOnPlane(const Vector3& point) const;
    // Hit when the ray meets the plane ahead of its origin. `enter` is the distance along the ray;
    // a parallel ray gives 0, a plane behind gives the negative distance, both returning false.
    bool raycast(const Ray& ray, float& enter) const;

    // "(normal:(0.0, 1.0, 0.0), distance:0.0)"
    std::string toString() const;
};

}  // namespace qelt
