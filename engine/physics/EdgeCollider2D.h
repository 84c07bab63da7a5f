#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/physics/Collider2D.h"

namespace qelt {

// An open line of segments through the points, in the object's local plane; it has no inside,
// so it takes part in contacts and ray queries but never contains a point.
class EdgeCollider2D : public Collider2D {
    QELT_OBJECT(EdgeCollider2D)
public:
    EdgeCollider2D();

    const std::vector<Vector2>& points() const { return points_; }
    void setPoints(std::vector<Vector2> points);
    std::uint32_t pointsVersion() const { return version_; }

private:
    std::vector<Vector2> points_;
    std::uint32_t version_ = 0;
};

}  // namespace qelt
