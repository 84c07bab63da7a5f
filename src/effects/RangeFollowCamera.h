#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Vector3.h"

namespace qelt {

class Camera;
class Transform;

// Keeps the object at an offset from a camera, measured along the camera's flattened forward and
// right axes and world up, turned as the camera is.
class RangeFollowCamera : public Behaviour {
    QELT_OBJECT(RangeFollowCamera)
public:
    Ref<Camera> camera;
    Vector3 offset{0.0f, 0.0f, 0.0f};

    void SetCamera(Camera* cam);

protected:
    void start() override;
    void update() override;

private:
    Ref<Transform> mainCamTrans;
};

}  // namespace qelt
