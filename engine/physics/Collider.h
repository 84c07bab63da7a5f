#pragma once

#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace qelt {

// A 3D collision shape on a scene object; a trigger reports overlaps instead of contacts.
// Creating one enrols it with the engine's physics world, which builds its body at the next
// fixed step and drops it once the collider is destroyed.
class Collider : public Component {
    QELT_OBJECT(Collider)
public:
    bool isTrigger = false;
    // Offset of the shape from the object's origin, in the object's local space.
    Vector3 center{};

    // A plain Collider has no shape of its own: the world keeps it but builds no body for it.
    Collider();
};

}  // namespace qelt
