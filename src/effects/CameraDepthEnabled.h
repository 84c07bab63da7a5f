#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

// Marks a camera whose depth the scene shaders may read; it does nothing before rendering.
class CameraDepthEnabled : public Behaviour {
    QELT_OBJECT(CameraDepthEnabled)
};

}  // namespace qelt
