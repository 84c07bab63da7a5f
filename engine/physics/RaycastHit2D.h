#pragma once

#include "engine/core/GameObject.h"
#include "engine/math/Vector2.h"
#include "engine/physics/Collider2D.h"

namespace qelt {

// What a 2D ray query found; an empty collider means nothing was hit.
struct RaycastHit2D {
    Vector2 point{};
    Vector2 normal{};
    float distance = 0.0f;
    float fraction = 0.0f;  // of the way along the ray's length
    Ref<Collider2D> collider;

    // The scene object of the collider hit, or null.
    GameObject* gameObject() const {
        Collider2D* c = collider.get();
        return c ? c->gameObject() : nullptr;
    }
};

}  // namespace qelt
