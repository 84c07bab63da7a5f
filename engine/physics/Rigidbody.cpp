#include "engine/physics/Rigidbody.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Rigidbody) {
    cls.base<Component>();
    cls.field("mass", &Rigidbody::mass);
    cls.field("useGravity", &Rigidbody::useGravity);
    cls.field("isKinematic", &Rigidbody::isKinematic);
    cls.property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity);
}

}  // namespace qelt
