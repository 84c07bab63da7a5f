/*
 * Registers the ray result with reflection as a default-constructible value type; gameObject has
 * only a getter because it is derived from collider.
 */
#include "engine/physics/RaycastHit.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(RaycastHit) {
    cls.valueConstructor<>();
    cls.field("point", &RaycastHit::point);
    cls.field("normal", &RaycastHit::normal);
    cls.field("distance", &RaycastHit::distance);
    cls.field("collider", &RaycastHit::collider);
    cls.property("gameObject", &RaycastHit::gameObject);
}

}  // namespace qelt
