/*
 * Registers the sun light and sky material under their reflected names.
 */
#include "src/effects/SceneData.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(SceneData) {
    cls.base<LuaBehaviour>();
    cls.component();
    cls.field("SunLight", &SceneData::SunLight);
    cls.field("SkyBox", &SceneData::SkyBox);
}

}  // namespace qelt
