/*
 * Registers the direction enum with its two value names, then the 2D capsule as a Collider2D
 * component whose direction field uses that enum.
 */
#include "engine/physics/CapsuleCollider2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT_ENUM(CapsuleDirection2D, "CapsuleDirection2D") {
    e.values({{"Vertical", CapsuleDirection2D::Vertical}, {"Horizontal", CapsuleDirection2D::Horizontal}});
}

QELT_REFLECT(CapsuleCollider2D) {
    cls.base<Collider2D>();
    cls.component();
    cls.field("size", &CapsuleCollider2D::size);
    cls.field("direction", &CapsuleCollider2D::direction);
}

}  // namespace qelt
