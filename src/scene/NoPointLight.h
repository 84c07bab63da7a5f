#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

// An object the scripts leave out when they hand out point lights.
class NoPointLight : public Behaviour {
    QELT_OBJECT(NoPointLight)
public:
    NoPointLight() = default;
};

}  // namespace qelt
