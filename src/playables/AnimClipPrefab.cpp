/*
 * Registers the clip holder as a component and exposes its clip list.
 */
#include "src/playables/AnimClipPrefab.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(AnimClipPrefab) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("clips", &AnimClipPrefab::clips);
}

}  // namespace qelt
