/*
 * Registers the collider components and the contact records with the reflection system, each
 * contact field under its C++ name.
 */
#include "src/luahost/ContactEvents.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Collider) {
    cls.base<Component>();
    cls.field("isTrigger", &Collider::isTrigger);
}

QELT_REFLECT(Collider2D) {
    cls.base<Component>();
    cls.field("isTrigger", &Collider2D::isTrigger);
}

// Unlike the colliders, a contact record has no base class but does register a default
// constructor, so reflection can make an empty one.
QELT_REFLECT(Collision) {
    cls.constructor<>();
    cls.field("collider", &Collision::collider);
    cls.field("gameObject", &Collision::gameObject);
    cls.field("relativeVelocity", &Collision::relativeVelocity);
}

QELT_REFLECT(Collision2D) {
    cls.constructor<>();
    cls.field("collider", &Collision2D::collider);
    cls.field("otherCollider", &Collision2D::otherCollider);
    cls.field("gameObject", &Collision2D::gameObject);
    cls.field("relativeVelocity", &Collision2D::relativeVelocity);
}

}  // namespace qelt
