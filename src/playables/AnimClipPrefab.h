#pragma once

#include <memory>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Behaviour.h"

namespace qelt {

// Holds animation clips on an object template, for scripts to read.
class AnimClipPrefab : public Behaviour {
    QELT_OBJECT(AnimClipPrefab)
public:
    std::vector<std::shared_ptr<AnimationClip>> clips;
};

}  // namespace qelt
