/*
 * Registers the class with the reflection system as a Behaviour-based component.
 */
#include "src/effects/CameraDepthEnabled.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(CameraDepthEnabled) {
    cls.base<Behaviour>();
    cls.component();
}

}  // namespace qelt
