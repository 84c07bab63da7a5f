#pragma once

#include "engine/core/GameObject.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"

namespace qelt {

// One contact between two 3D colliders, seen from the receiving object.
struct Collision {
    Ref<Collider> collider;      // the other object's collider
    Ref<GameObject> gameObject;  // the other object
    Vector3 relativeVelocity{};
};

}  // namespace qelt
