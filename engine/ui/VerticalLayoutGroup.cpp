/*
 * Registers the vertical layout group as a component, with its reflected base class.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(VerticalLayoutGroup) {
    cls.base<HorizontalOrVerticalLayoutGroup>();
    cls.component();
}

}  // namespace qelt
