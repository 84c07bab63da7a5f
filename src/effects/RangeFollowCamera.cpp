/*
 * On each update, places the object relative to the followed camera and copies that camera's
 * rotation. SetCamera chooses the camera; otherwise start takes the main camera, or the camera
 * field if there is no main one.
 */
#include "src/effects/RangeFollowCamera.h"

#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Camera.h"

namespace qelt {

namespace {

// The flattened axis; a camera looking straight down or up has none, and gets the zero vector.
Vector3 flat(Vector3 v) {
    v.y = 0.0f;
    return v.magnitude() > 1e-5f ? v.normalized() : Vector3::zero;
}

}  // namespace

void RangeFollowCamera::start() {
    // A camera chosen before start is kept.
    if (mainCamTrans.get()) return;
    if (Camera* main = Camera::main())
        mainCamTrans = main->transform();
    else if (Camera* cam = camera.get())
        mainCamTrans = cam->transform();
}

void RangeFollowCamera::SetCamera(Camera* cam) {
    // Passing null stops the following, and the object stays where it is.
    mainCamTrans = Object::isNull(cam) ? nullptr : cam->transform();
}

void RangeFollowCamera::update() {
    const Transform* cam = mainCamTrans.get();
    if (cam == nullptr) return;
    const Vector3 f = flat(cam->forward());
    const Vector3 r = flat(cam->right());
    // For a camera at the origin looking down by 45 degrees along +z, offset (0, 2, -3) still
    // gives (0, 2, -3).
    transform()->setPosition(cam->position() + f * offset.z + r * offset.x + Vector3::up * offset.y);
    transform()->setRotation(cam->rotation());
}

QELT_REFLECT(RangeFollowCamera) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("camera", &RangeFollowCamera::camera);
    cls.field("offset", &RangeFollowCamera::offset);
    cls.method("SetCamera", &RangeFollowCamera::SetCamera);
}

}  // namespace qelt
