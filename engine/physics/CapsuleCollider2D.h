#pragma once

#include "engine/math/Vector2.h"
#include "engine/physics/Collider2D.h"

namespace qelt {

// Which way a 2D capsule's long side runs.
enum class CapsuleDirection2D : int { Vertical = 0, Horizontal = 1 };

// A rectangle of `size` whose two short ends are half circles: the ends' diameter is the
// shorter edge (a square size makes a circle).
class CapsuleCollider2D : public Collider2D {
    QELT_OBJECT(CapsuleCollider2D)
public:
    CapsuleCollider2D() = default;
    Vector2 size{0.5f, 1.0f};
    CapsuleDirection2D direction = CapsuleDirection2D::Vertical;
};

}  // namespace qelt
