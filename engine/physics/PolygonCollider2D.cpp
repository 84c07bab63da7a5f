#include "engine/physics/PolygonCollider2D.h"

#include <utility>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// A new one is the unit square, as a fresh box would be.
PolygonCollider2D::PolygonCollider2D()
    : points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}} {}

void PolygonCollider2D::setPoints(std::vector<Vector2> points) {
    points_ = std::move(points);
    ++version_;
}

QELT_REFLECT(PolygonCollider2D) {
    cls.base<Collider2D>();
    cls.component();
    cls.property("points", &PolygonCollider2D::points, &PolygonCollider2D::setPoints);
}

}  // namespace qelt
