#pragma once

#include "engine/core/GameObject.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"

namespace qelt {

// What a ray query found; an empty collider means nothing was hit.
struct RaycastHit {
    Vector3 point{};
    Vector3 normal{};
    float distance = 0.0f;
    Ref<Collider> collider;

    // The scene object of the collider hit, or null.
    GameObject* gameObject() const {
        Collider* c = collider.get();
        return c ? c->gameObject() : nullptr;
    }
};

}  // namespace qelt
