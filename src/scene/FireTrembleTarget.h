#pragma once

namespace qelt {

class Light;
class MaterialPropertyBlock;

// What a flickering fire drives besides its own light: the point-light slots of objects it lights,
// which copy the light's current colour, intensity and range into their per-draw properties.
class FireTrembleTarget {
public:
    virtual ~FireTrembleTarget() = default;
    virtual void Tremble(Light* light, MaterialPropertyBlock* block) = 0;
};

}  // namespace qelt
