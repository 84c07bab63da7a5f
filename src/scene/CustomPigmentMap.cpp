/*
 * Publishes the pigment texture and the ground rectangle it covers as global shader properties.
 */
#include "src/scene/CustomPigmentMap.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Shader.h"

namespace qelt {

void CustomPigmentMap::UpdateShader() {
    // Without a texture both globals keep their previous values.
    if (!pigmentMap) return;
    // The corner's x and z fill x and y, width and length fill z and w; the corner's height is
    // dropped.
    Shader::setGlobalVector("_PigmentTrans",
                            Vector4(terrainsCorner.x, terrainsCorner.z, terrainsWidth, terrainsLength));
    Shader::setGlobalTexture("_PigmentMap", ShaderTexture{pigmentMap, nullptr, nullptr});
}

QELT_REFLECT(CustomPigmentMap) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("terrainsCorner", &CustomPigmentMap::terrainsCorner);
    cls.field("terrainsWidth", &CustomPigmentMap::terrainsWidth);
    cls.field("terrainsLength", &CustomPigmentMap::terrainsLength);
    cls.field("pigmentMap", &CustomPigmentMap::pigmentMap);
    cls.method("UpdateShader", &CustomPigmentMap::UpdateShader);
}

}  // namespace qelt
