#pragma once

#include "engine/physics/Collider.h"

namespace qelt {

// A sphere around the collider's center.
class SphereCollider : public Collider {
    QELT_OBJECT(SphereCollider)
public:
    SphereCollider() = default;
    float radius = 0.5f;
};

}  // namespace qelt
