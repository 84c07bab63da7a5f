#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Vector3.h"

namespace qelt {

class Transform;

// Spins the object about its own axes by `Speed` degrees per second.
class EffectRotation : public Behaviour {
    QELT_OBJECT(EffectRotation)
public:
    Vector3 Speed{0.0f, 0.0f, 0.0f};

    void awake() override;

protected:
    void update() override;

private:
    Transform* _trans = nullptr;
};

}  // namespace qelt
