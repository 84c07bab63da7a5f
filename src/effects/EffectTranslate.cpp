/*
 * Fixes both ends of the path in local space in awake, then update blends between them by elapsed
 * time until finish sets `_done`. Restart, also run on a later enable, goes back to the stored
 * start instead of measuring a new one.
 */
#include "src/effects/EffectTranslate.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "src/effects/EffectChildren.h"

namespace qelt {

void EffectTranslate::awake() {
    _trans = transform();
    _startPos = _trans->localPosition();
    // Speed (2, 0, 0) with LastTime 3 ends 6 units along x; edits to either after awake do not
    // move this end point.
    _destPos = _startPos + Speed * LastTime;
}

void EffectTranslate::start() {
    _isExecuteStart = true;
    _timer = 0.0f;
    // No travel time: ends at once, with the object still at its start.
    if (LastTime <= 0.0f) finish();
}

void EffectTranslate::onEnable() {
    if (_isExecuteStart) Restart();
}

void EffectTranslate::Restart() {
    _timer = 0.0f;
    _done = false;
    if (_trans) _trans->setLocalPosition(_startPos);
}

void EffectTranslate::SetChildActive(bool value) {
    EffectChildren::setActive(_trans ? _trans : transform(), value);
}

void EffectTranslate::finish() {
    if (HideAfterDone) SetChildActive(false);
    _done = true;
}

void EffectTranslate::update() {
    if (_done || _trans == nullptr) return;
    _timer += static_cast<float>(Time::current().deltaTime());
    // The outer clamp cuts curve values beyond 0 and 1, so an overshooting curve cannot leave the
    // path.
    const float k = std::clamp(Curve.evaluate(std::clamp(_timer / LastTime, 0.0f, 1.0f)), 0.0f, 1.0f);
    _trans->setLocalPosition(Vector3::lerp(_startPos, _destPos, k));
    if (_timer > LastTime) finish();
}

QELT_REFLECT(EffectTranslate) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Speed", &EffectTranslate::Speed);
    cls.field("LastTime", &EffectTranslate::LastTime);
    cls.field("Curve", &EffectTranslate::Curve);
    cls.field("HideAfterDone", &EffectTranslate::HideAfterDone);
    cls.property("IsDone", &EffectTranslate::IsDone);
    cls.method("Restart", &EffectTranslate::Restart);
    cls.method("SetChildActive", &EffectTranslate::SetChildActive);
    cls.method("Awake", &EffectTranslate::awake);
    cls.method("Start", &EffectTranslate::start);
    cls.method("OnEnable", &EffectTranslate::onEnable);
}

}  // namespace qelt
