/*
 * Registers a component whose only reflected member is its font list.
 */
#include "src/effects/FontPrefabs.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(FontPrefabs) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("fonts", &FontPrefabs::fonts);
}

}  // namespace qelt
