#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Vector3.h"

namespace qelt {

class Transform;

// Moves the object from where it was created along `Speed` for `LastTime` seconds, eased by `Curve`,
// optionally hiding its children at the end.
class EffectTranslate : public Behaviour {
    QELT_OBJECT(EffectTranslate)
public:
    Vector3 Speed{0.0f, 0.0f, 0.0f};
    float LastTime = 0.0f;
    AnimationCurve Curve = AnimationCurve::linear(0.0f, 0.0f, 1.0f, 1.0f);
    bool HideAfterDone = false;

    bool IsDone() const noexcept { return _done; }
    void Restart();
    void SetChildActive(bool value);

    void awake() override;
    void start() override;
    void onEnable() override;

protected:
    void update() override;

private:
    void finish();

    Transform* _trans = nullptr;
    float _timer = 0.0f;
    bool _done = false;
    bool _isExecuteStart = false;
    Vector3 _startPos;
    Vector3 _destPos;
};

}  // namespace qelt
