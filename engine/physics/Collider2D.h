#pragma once

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"

namespace qelt {

// A 2D collision shape on a scene object (in its x-y plane); a trigger reports overlaps instead of
// contacts. Creating one enrols it with the engine's 2D physics world.
class Collider2D : public Component {
    QELT_OBJECT(Collider2D)
public:
    bool isTrigger = false;
    // Offset of the shape from the object's origin, in the object's local plane.
    Vector2 offset{};

    // A plain Collider2D has no shape: the 2D world keeps it but builds no body for it.
    Collider2D();
};

}  // namespace qelt
