#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Vector3.h"

namespace qelt {

class Transform;

// An endless conveyor: the direct children, `Interval` apart along local z, move at `Speed` and wrap
// around inside the window from -PassCheck to Interval x count - PassCheck.
class EffectScroll : public Behaviour {
    QELT_OBJECT(EffectScroll)
public:
    float Speed = 0.0f;
    float Interval = 1.0f;
    float PassCheck = 0.0f;
    bool Front = true;
    // Children destroyed since they were collected read as null and are skipped.
    std::vector<Ref<Transform>> trans;
    float passLength = 0.0f;
    Vector3 v3;

    // Collects the direct children; with `init`, lays them out again.
    void GetTransforms(bool init);
    void ResetTransform();

protected:
    void awake() override;
    void update() override;
    void onTransformChildrenChanged() override;
};

}  // namespace qelt
