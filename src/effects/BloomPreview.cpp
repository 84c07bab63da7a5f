/*
 * Registers the class with the reflection system as a Behaviour-based component.
 */
#include "src/effects/BloomPreview.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(BloomPreview) {
    cls.base<Behaviour>();
    cls.component();
}

}  // namespace qelt
