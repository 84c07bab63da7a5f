#pragma once

#include "engine/physics/Collider.h"

namespace qelt {

// An axis-aligned box in the object's local space; size is the full edge lengths.
class BoxCollider : public Collider {
    QELT_OBJECT(BoxCollider)
public:
    BoxCollider() = default;
    Vector3 size{1.0f, 1.0f, 1.0f};
};

}  // namespace qelt
