/*
 * Describes the 3D contact record to reflection, default constructor included, so its fields can
 * be reached by name.
 */
#include "engine/physics/Collision.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Collision) {
    cls.constructor<>();
    cls.field("collider", &Collision::collider);
    cls.field("gameObject", &Collision::gameObject);
    cls.field("relativeVelocity", &Collision::relativeVelocity);
}

}  // namespace qelt
