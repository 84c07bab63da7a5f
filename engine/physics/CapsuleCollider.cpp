/*
 * Registers the 3D capsule as a Collider component and lists its radius, height and direction
 * fields by name.
 */
#include "engine/physics/CapsuleCollider.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(CapsuleCollider) {
    cls.base<Collider>();
    cls.component();
    cls.field("radius", &CapsuleCollider::radius);
    cls.field("height", &CapsuleCollider::height);
    cls.field("direction", &CapsuleCollider::direction);
}

}  // namespace qelt
