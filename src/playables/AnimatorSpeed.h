#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace qelt {

class Animator;

// Pins the playback speed of the object's animation controller component to `speed`, every frame.
class AnimatorSpeed : public Behaviour {
    QELT_OBJECT(AnimatorSpeed)
public:
    Ref<Animator> animator;
    float speed = 1.0f;

protected:
    void awake() override;
    void update() override;
};

}  // namespace qelt
