/*
 * Registers the 3D box as a Collider component with its size field.
 */
#include "engine/physics/BoxCollider.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(BoxCollider) {
    cls.base<Collider>();
    cls.component();
    cls.field("size", &BoxCollider::size);
}

}  // namespace qelt
