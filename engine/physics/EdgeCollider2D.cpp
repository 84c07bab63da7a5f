#include "engine/physics/EdgeCollider2D.h"

#include <utility>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// A new one is a unit segment along x through the origin.
EdgeCollider2D::EdgeCollider2D() : points_{{-0.5f, 0.0f}, {0.5f, 0.0f}} {}

void EdgeCollider2D::setPoints(std::vector<Vector2> points) {
    points_ = std::move(points);
    ++version_;
}

QELT_REFLECT(EdgeCollider2D) {
    cls.base<Collider2D>();
    cls.component();
    cls.property("points", &EdgeCollider2D::points, &EdgeCollider2D::setPoints);
}

}  // namespace qelt
