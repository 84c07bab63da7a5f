/*
 * Registers the 2D box as a Collider2D component with its size field.
 */
#include "engine/physics/BoxCollider2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(BoxCollider2D) {
    cls.base<Collider2D>();
    cls.component();
    cls.field("size", &BoxCollider2D::size);
}

}  // namespace qelt
