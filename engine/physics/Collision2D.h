#pragma once

#include "engine/core/GameObject.h"
#include "engine/math/Vector2.h"
#include "engine/physics/Collider2D.h"

namespace qelt {

// One contact between two 2D colliders, seen from the receiving object.
struct Collision2D {
    Ref<Collider2D> collider;       // the other object's collider
    Ref<Collider2D> otherCollider;  // the receiving object's collider
    Ref<GameObject> gameObject;     // the other object
    Vector2 relativeVelocity{};
};

}  // namespace qelt
