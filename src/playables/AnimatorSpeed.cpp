/*
 * Keeps the animator on the same object at the speed held in the field, by comparing the two on
 * every update.
 */
#include "src/playables/AnimatorSpeed.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"

namespace qelt {

void AnimatorSpeed::awake() {
    animator = getComponent<Animator>();
}

void AnimatorSpeed::update() {
    Animator* a = animator.get();
    // The approximate comparison avoids a write for mere rounding differences; a speed changed
    // elsewhere is set back on the next update.
    if (a && !Mathf::approximately(a->speed(), speed)) a->setSpeed(speed);
}

QELT_REFLECT(AnimatorSpeed) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("animator", &AnimatorSpeed::animator);
    cls.field("speed", &AnimatorSpeed::speed);
}

}  // namespace qelt
