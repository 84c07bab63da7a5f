/*
 * Exposes the two static selection values to reflection, so they are reachable by name.
 */
#include "src/roguelike/RogueLikeDefine.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(RogueLikeDefine) {
    cls.staticField("CurMapId", &RogueLikeDefine::CurMapId);
    cls.staticField("CurBrickId", &RogueLikeDefine::CurBrickId);
}

}  // namespace qelt
