/*
 * Registers the 2D ray result with reflection as a default-constructible value type; gameObject
 * has only a getter, as it is looked up through collider at each read.
 */
#include "engine/physics/RaycastHit2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(RaycastHit2D) {
    cls.valueConstructor<>();
    cls.field("point", &RaycastHit2D::point);
    cls.field("normal", &RaycastHit2D::normal);
    cls.field("distance", &RaycastHit2D::distance);
    cls.field("fraction", &RaycastHit2D::fraction);
    cls.field("collider", &RaycastHit2D::collider);
    cls.property("gameObject", &RaycastHit2D::gameObject);
}

}  // namespace qelt
