/*
 * Registers a component whose only reflected member is its texture list.
 */
#include "src/effects/TextureContainer.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(TextureContainer) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Textures", &TextureContainer::Textures);
}

}  // namespace qelt
