/*
 * Registers a component that has no reflected fields or methods.
 */
#include "src/effects/ScenePreview.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(ScenePreview) {
    cls.base<Behaviour>();
    cls.component();
}

}  // namespace qelt
