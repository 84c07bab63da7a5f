/*
 * Registers CustomLight for reflection as a LuaBehaviour component without fields of its own.
 */
#include "src/scene/CustomLight.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(CustomLight) {
    cls.base<LuaBehaviour>();
    cls.component();
}

}  // namespace qelt
