/*
 * Registers the horizontal group with the reflection system as a component.
 */
#include "engine/ui/HorizontalLayoutGroup.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(HorizontalLayoutGroup) {
    cls.base<HorizontalOrVerticalLayoutGroup>();
    cls.component();
}

}  // namespace qelt
