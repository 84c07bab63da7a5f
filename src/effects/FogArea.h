#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Color.h"

namespace qelt {

// A ring-shaped fog area around its object, between two radii and two heights; scripts and shaders
// read the values. Editing keeps the radii non-negative and the start values at most the end values.
class FogArea : public Behaviour {
    QELT_OBJECT(FogArea)
public:
    Color FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    Color FogColor2{1.0f, 1.0f, 1.0f, 1.0f};
    float EndRadius = 20.0f;
    float StartRadius = 10.0f;
    float EndY = 0.0f;
    float StartY = 0.0f;

protected:
    void onValidate() override;
};

}  // namespace qelt
