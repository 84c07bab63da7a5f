#include "engine/physics/Collider.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Collider) {
    cls.base<Component>();
    cls.field("isTrigger", &Collider::isTrigger);
}

}  // namespace qelt
