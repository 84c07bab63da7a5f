#pragma once

#include "engine/physics/Collider.h"

namespace qelt {

// A capsule along one local axis (direction 0 = X, 1 = Y, 2 = Z); height is the full length,
// caps included, and never less than the diameter.
class CapsuleCollider : public Collider {
    QELT_OBJECT(CapsuleCollider)
public:
    CapsuleCollider() = default;
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
};

}  // namespace qelt
