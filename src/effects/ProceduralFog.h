#pragma once

#include "engine/math/Color.h"
#include "src/luahost/LuaBehaviour.h"

namespace qelt {

// Height and view fog settings for the scripts, which receive them through the bridge's settings text;
// the component itself does nothing.
class ProceduralFog : public LuaBehaviour {
    QELT_OBJECT(ProceduralFog)
public:
    bool IsShowGizmos = true;
    bool IsEnableFog = true;
    Color Hue{1.0f, 1.0f, 1.0f, 1.0f};
    float OverallIntensity = 1.0f;
    float MaxIntensity = 0.8f;
    float ViewFogIntensity = 5.0f;
    float ViewFogStartY = 0.0f;
    float ViewFogDistance = 150.0f;
    float FogIntensity = 5.0f;
    float FogStartY = 0.0f;
    float FogAtten = 0.3f;
};

}  // namespace qelt
