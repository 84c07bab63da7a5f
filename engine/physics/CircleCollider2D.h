#pragma once

#include "engine/physics/Collider2D.h"

namespace qelt {

// A circle around the collider's offset.
class CircleCollider2D : public Collider2D {
    QELT_OBJECT(CircleCollider2D)
public:
    CircleCollider2D() = default;
    float radius = 0.5f;
};

}  // namespace qelt
