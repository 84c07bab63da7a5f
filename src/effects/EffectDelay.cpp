/*
 * Hides the children in awake, counts a timer down in update and shows them once it reaches zero.
 * Start, Restart and a later enable each reload the timer, and `_done` stops the countdown after
 * the children are shown.
 */
#include "src/effects/EffectDelay.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "src/effects/EffectChildren.h"

namespace qelt {

void EffectDelay::awake() {
    _trans = transform();
    SetChildActive(false);
}

void EffectDelay::start() {
    _isExecuteStart = true;
    _timer = DelayTime;
    // No delay: the children show in start, without waiting for an update.
    if (DelayTime <= 0.0f) {
        SetChildActive(true);
        _done = true;
    }
}

void EffectDelay::onEnable() {
    // Does nothing until start has run, because start loads the timer itself.
    if (_isExecuteStart) Restart();
}

void EffectDelay::Restart() {
    _done = false;
    _timer = DelayTime;
    SetChildActive(false);
}

void EffectDelay::SetChildActive(bool value) {
    // `_trans` is null until awake runs, so an earlier call looks the transform up.
    EffectChildren::setActive(_trans ? _trans : transform(), value);
}

void EffectDelay::update() {
    if (_done) return;
    _timer -= static_cast<float>(Time::current().deltaTime());
    if (_timer <= 0.0f) {
        SetChildActive(true);
        _done = true;
    }
}

QELT_REFLECT(EffectDelay) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("DelayTime", &EffectDelay::DelayTime);
    cls.property("IsDone", &EffectDelay::IsDone);
    cls.method("Restart", &EffectDelay::Restart);
    cls.method("SetChildActive", &EffectDelay::SetChildActive);
    cls.method("Awake", &EffectDelay::awake);
    cls.method("Start", &EffectDelay::start);
    cls.method("OnEnable", &EffectDelay::onEnable);
}

}  // namespace qelt
