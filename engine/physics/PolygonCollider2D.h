#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/physics/Collider2D.h"

namespace qelt {

// A closed outline in the object's local plane, convex or not (a concave one is split into
// triangles); the points go round it in either order.
class PolygonCollider2D : public Collider2D {
    QELT_OBJECT(PolygonCollider2D)
public:
    PolygonCollider2D();

    const std::vector<Vector2>& points() const { return points_; }
    void setPoints(std::vector<Vector2> points);
    // Grows with every setPoints, so the world knows to rebuild the shape.
    std::uint32_t pointsVersion() const { return version_; }

private:
    std::vector<Vector2> points_;
    std::uint32_t version_ = 0;
};

}  // namespace qelt
