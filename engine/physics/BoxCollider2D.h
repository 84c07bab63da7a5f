#pragma once

#include "engine/math/Vector2.h"
#include "engine/physics/Collider2D.h"

namespace qelt {

// A rectangle in the object's local plane; size is the full edge lengths.
class BoxCollider2D : public Collider2D {
    QELT_OBJECT(BoxCollider2D)
public:
    BoxCollider2D() = default;
    Vector2 size{1.0f, 1.0f};
};

}  // namespace qelt
