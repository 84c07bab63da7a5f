/*
 * Registers the fog settings by name, so code that goes through the registry can reach them
 * without knowing the class.
 */
#include "src/effects/ProceduralFog.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(ProceduralFog) {
    cls.base<LuaBehaviour>();
    cls.component();
    // The string is the reflected name and does not follow the C++ member, so renaming a member
    // alone leaves the reflected name as it was.
    cls.field("IsShowGizmos", &ProceduralFog::IsShowGizmos);
    cls.field("IsEnableFog", &ProceduralFog::IsEnableFog);
    cls.field("Hue", &ProceduralFog::Hue);
    cls.field("OverallIntensity", &ProceduralFog::OverallIntensity);
    cls.field("MaxIntensity", &ProceduralFog::MaxIntensity);
    cls.field("ViewFogIntensity", &ProceduralFog::ViewFogIntensity);
    cls.field("ViewFogStartY", &ProceduralFog::ViewFogStartY);
    cls.field("ViewFogDistance", &ProceduralFog::ViewFogDistance);
    cls.field("FogIntensity", &ProceduralFog::FogIntensity);
    cls.field("FogStartY", &ProceduralFog::FogStartY);
    cls.field("FogAtten", &ProceduralFog::FogAtten);
}

}  // namespace qelt
