/*
 * Registers the 2D circle as a Collider2D component with its radius field.
 */
#include "engine/physics/CircleCollider2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(CircleCollider2D) {
    cls.base<Collider2D>();
    cls.component();
    cls.field("radius", &CircleCollider2D::radius);
}

}  // namespace qelt
