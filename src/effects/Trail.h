#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Vector3.h"
#include "src/effects/TrailJoint.h"

namespace qelt {

class LineRenderer;
class Transform;

enum class WindSpace : std::int32_t { LOCAL = 0, WORLD = 1 };

// A rope-like trail: a chain of joints whose head follows the object, drawn by the object's line
// renderer with one point per joint.
class Trail : public Behaviour {
    QELT_OBJECT(Trail)
public:
    float flexible = 10.0f;
    float drag = 7.0f;
    float limitMax = 0.5f;
    float limitMaxScaleChangeSpeed = 2.0f;
    float limitMaxScaleMoveScale = 2.0f;
    float endForce = 10.0f;
    Vector3 wind{0.0f, -0.5f, 0.0f};
    WindSpace windSpace = WindSpace::LOCAL;
    std::int32_t jointCount = 7;
    Transform* mainTS = nullptr;
    float limitMaxScale = 1.0f;
    float limitMaxScaleCurrent = 1.0f;

    void AddJoint();
    void SetLimitMaxScale(float _target);
    void Dispose();

    const std::vector<std::unique_ptr<TrailJoint>>& joints() const noexcept { return _pointList; }

protected:
    void start() override;
    void update() override;

private:
    Ref<LineRenderer> _lineRenderer;
    std::vector<std::unique_ptr<TrailJoint>> _pointList;
    std::int32_t _maxPoint = 20;
    float _timer = 0.0f;
    TrailJoint* _head = nullptr;
};

}  // namespace qelt
