/*
 * Registers the 2D body with reflection; velocity is a property rather than a field so that writes
 * also set the changed flag.
 */
#include "engine/physics/Rigidbody2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Rigidbody2D) {
    cls.base<Component>();
    cls.component();
    cls.field("mass", &Rigidbody2D::mass);
    cls.field("gravityScale", &Rigidbody2D::gravityScale);
    cls.field("isKinematic", &Rigidbody2D::isKinematic);
    cls.property("velocity", &Rigidbody2D::velocity, &Rigidbody2D::setVelocity);
}

}  // namespace qelt
