#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Color.h"
#include "engine/math/Vector4.h"

namespace qelt {

class MaterialPropertyBlock;

// A water surface's specular colour and light position for each lighting state.
class WaterLight : public Behaviour {
    QELT_OBJECT(WaterLight)
public:
    WaterLight() = default;

    std::vector<Color> LightColors;
    std::vector<Vector4> LightPos;

    // Blends states start and endIdx into the renderer of this object; indexes past an array use entry 0.
    void LitLerp(int start, int endIdx, float t, MaterialPropertyBlock* mpb);
};

}  // namespace qelt
