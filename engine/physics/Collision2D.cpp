/*
 * Describes the 2D contact record to reflection; unlike the 3D one, it also names the receiving
 * object's own collider.
 */
#include "engine/physics/Collision2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Collision2D) {
    cls.constructor<>();
    cls.field("collider", &Collision2D::collider);
    cls.field("otherCollider", &Collision2D::otherCollider);
    cls.field("gameObject", &Collision2D::gameObject);
    cls.field("relativeVelocity", &Collision2D::relativeVelocity);
}

}  // namespace qelt
