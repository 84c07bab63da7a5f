#pragma once

#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

class BaseRaycaster;
class GameObject;

// One hit of a pointer ray: what was hit, by which ray caster, and how it sorts among hits.
struct RaycastResult {
    Ref<GameObject> gameObject;
    Ref<BaseRaycaster> module;
    float distance = 0.0f;
    float index = 0.0f;
    int depth = 0;
    int sortingLayer = 0;
    int sortingOrder = 0;
    Vector3 worldPosition{};
    Vector3 worldNormal{};
    Vector2 screenPosition{};
    int displayIndex = 0;

    bool isValid() const noexcept;
    void clear() { *this = RaycastResult(); }
};

}  // namespace qelt
