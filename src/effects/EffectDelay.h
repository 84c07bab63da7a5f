#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

class Transform;

// Shows the object's direct children `DelayTime` seconds after it starts (or is enabled again, or
// restarted); until then they are hidden.
class EffectDelay : public Behaviour {
    QELT_OBJECT(EffectDelay)
public:
    float DelayTime = 0.0f;

    bool IsDone() const noexcept { return _done; }
    void Restart();
    void SetChildActive(bool value);

    // The creation, start and enable steps; scripts run them directly too.
    void awake() override;
    void start() override;
    void onEnable() override;

protected:
    void update() override;

private:
    Transform* _trans = nullptr;
    float _timer = 0.0f;
    bool _done = false;
    bool _isExecuteStart = false;
};

}  // namespace qelt
