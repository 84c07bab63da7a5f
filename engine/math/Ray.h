/*
 * Defines a ray whose constructor and setter normalise the direction, so that getPoint can take
 * its argument as a length.
 */
#pragma once

#include <string>

#include "engine/math/Vector3.h"

namespace qelt {

// Half-line; the direction is stored normalized.
struct Ray {
    Vector3 origin;
    Vector3 direction{0.0f, 0.0f, 1.0f};

    Ray() = default;
    Ray(const Vector3& origin_, const Vector3& direction_)
        : origin(origin_), direction(direction_.normalized()) {}

    // Assigning the direction field directly bypasses this normalisation.
    void setDirection(const Vector3& d) { direction = d.normalized(); }
    Vector3 getPoint(float distance) const { return origin + direction * distance; }
    // "Origin: (0.0, 0.0, 0.0), Dir: (0.0, 0.0, 1.0)"
    std::string toString() const;
};

}  // namespace qelt
