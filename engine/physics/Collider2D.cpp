#include "engine/physics/Collider2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Collider2D) {
    cls.base<Component>();
    cls.field("isTrigger", &Collider2D::isTrigger);
}

}  // namespace qelt
