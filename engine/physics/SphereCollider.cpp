/*
 * Registers the sphere shape with reflection as a Collider component, exposing its radius.
 */
#include "engine/physics/SphereCollider.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(SphereCollider) {
    cls.base<Collider>();
    cls.component();
    cls.field("radius", &SphereCollider::radius);
}

}  // namespace qelt
