/*
 * Advances one joint by one frame from its neighbours' positions and the trail's settings. It
 * changes only this joint, so the result depends on the order in which the chain is stepped.
 */
#include "src/effects/TrailJoint.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "src/effects/Trail.h"

namespace qelt {

void TrailJoint::update(float deltaTime, const Trail& tu) {
    if (pre == nullptr) return;
    const Vector3 d = pre->pos - pos;
    const float dist = d.magnitude();
    const Vector3 dir = d.normalized();
    const Vector3 f1 = d * tu.flexible;
    Vector3 f2;
    const Transform* ts = tu.mainTS ? tu.mainTS : tu.transform();
    if (next != nullptr) {
        f2 = (next->pos - pos) * tu.flexible;
    } else {
        const Vector3 backward = -ts->forward();
        f2 = Vector3(backward.x, 0.0f, 0.0f) * tu.endForce;
    }
    const Vector3 w = tu.windSpace == WindSpace::WORLD ? tu.wind : ts->rotation() * tu.wind;
    speed = speed + (f1 + f2 + w) * massInverse;
    const float limit = tu.limitMax * tu.limitMaxScaleCurrent;
    // With a limit of 0.5, a joint 0.8 away is first pulled back to 0.5.
    if (dist > limit) pos = pre->pos - dir * limit;
    pos = pos + speed * deltaTime;
    const float s = speed.magnitude();
    // Drag slows a joint but cannot reverse it: drag 7 at dt 0.1 keeps 0.3 of the speed.
    if (s > 0.0f) speed = speed * (std::max(0.0f, s - s * tu.drag * deltaTime) / s);
}

}  // namespace qelt
