/*
 * Registers MainLightShadow as a LuaBehaviour component and exposes idx to reflection.
 */
#include "src/scene/MainLightShadow.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(MainLightShadow) {
    cls.base<LuaBehaviour>();
    cls.component();
    cls.field("idx", &MainLightShadow::idx);
}

}  // namespace qelt
