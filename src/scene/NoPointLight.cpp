/*
 * Registers NoPointLight as a component without fields or methods.
 */
#include "src/scene/NoPointLight.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(NoPointLight) {
    cls.base<Behaviour>();
    cls.component();
}

}  // namespace qelt
