/*
 * Writes the object's position, push strength and push radius into global shader properties on
 * each update, under one of two sets of names chosen by useForCharacter.
 */
#include "src/scene/PushGrass.h"

#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Shader.h"

namespace qelt {

void PushGrass::update() {
    const Vector3 p = transform()->position();
    const Vector4 position(p.x, p.y, p.z, 0.0f);
    if (useForCharacter) {
        // Each set holds one pusher, so among components with the same flag the last one updated
        // wins.
        Shader::setGlobalFloat("_PushStrength", pushStrength);
        Shader::setGlobalFloat("_PushRadius", pushRadius);
        Shader::setGlobalVector("_CharacterPos", position);
    } else {
        Shader::setGlobalFloat("_PushStrength2", pushStrength);
        Shader::setGlobalFloat("_PushRadius2", pushRadius);
        Shader::setGlobalVector("_PushPos2", position);
    }
}

void PushGrass::onDisable() {
    // Globals outlast the component, so without this the last strength would stay in force.
    Shader::setGlobalFloat(useForCharacter ? "_PushStrength" : "_PushStrength2", 0.0f);
}

QELT_REFLECT(PushGrass) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("useForCharacter", &PushGrass::useForCharacter);
    cls.field("pushStrength", &PushGrass::pushStrength);
    cls.field("pushRadius", &PushGrass::pushRadius);
}

}  // namespace qelt
