/*
 * Turns the object each frame by Speed times the frame's duration, so the rate is independent of
 * frame rate: 90 on y over 0.5 s gives 45 degrees.
 */
#include "src/effects/EffectRotation.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

void EffectRotation::awake() {
    _trans = transform();
}

void EffectRotation::update() {
    if (_trans == nullptr) _trans = transform();
    _trans->rotate(Speed * static_cast<float>(Time::current().deltaTime()));
}

QELT_REFLECT(EffectRotation) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Speed", &EffectRotation::Speed);
    cls.method("Awake", &EffectRotation::awake);
}

}  // namespace qelt
