#pragma once

#include <string>

#include "engine/core/Object.h"

namespace qelt {

// The record of an event placed on an animation clip: the method it names, its parameters and its time.
struct AnimationEvent {
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
    Ref<Object> objectReferenceParameter;
    float time = 0.0f;
};

}  // namespace qelt
