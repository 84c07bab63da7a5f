#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Vector3.h"

namespace qelt {

// Bobs the object on an ellipse in its local x-y plane around where it was created, one turn every
// `frequency` seconds of physics time, starting at a random angle.
class FloatingObj : public Behaviour {
    QELT_OBJECT(FloatingObj)
public:
    Vector3 offset;
    float frequency = 1.0f;
    bool playAwake = true;
    Vector3 originPosition;
    float tick = 0.0f;
    float amplitude = 0.0f;
    bool animate = false;

    void Play();
    void Stop();

protected:
    void awake() override;
    void fixedUpdate() override;
};

}  // namespace qelt
