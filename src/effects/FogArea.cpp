/*
 * Puts edited fog settings back in order and registers them for scripts.
 */
#include "src/effects/FogArea.h"

#include <algorithm>

#include "engine/core/reflect/Registry.h"

namespace qelt {

void FogArea::onValidate() {
    // EndRadius goes first because it is the upper bound of the clamp, which must not lie below 0:
    // an end of -5 with a start of 3 becomes 0 and 0.
    EndRadius = std::max(EndRadius, 0.0f);
    StartRadius = std::clamp(StartRadius, 0.0f, EndRadius);
    StartY = std::min(StartY, EndY);
}

QELT_REFLECT(FogArea) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("FogColor", &FogArea::FogColor);
    cls.field("FogColor2", &FogArea::FogColor2);
    cls.field("EndRadius", &FogArea::EndRadius);
    cls.field("StartRadius", &FogArea::StartRadius);
    cls.field("EndY", &FogArea::EndY);
    cls.field("StartY", &FogArea::StartY);
}

}  // namespace qelt
