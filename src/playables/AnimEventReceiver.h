#pragma once

#include <functional>
#include <string>

#include "engine/core/Behaviour.h"

namespace qelt {

// Turns the animation event naming PlayEffect into a script callback with the bone name.
class AnimEventReceiver : public Behaviour {
    QELT_OBJECT(AnimEventReceiver)
public:
    std::function<void(std::string boneName)> OnPlayEffect;

    void PlayEffect(const std::string& boneName);
};

}  // namespace qelt
