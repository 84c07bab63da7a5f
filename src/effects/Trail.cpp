/*
 * Builds a chain of joints in start, then on each update moves the head to the object, steps the
 * joints from head to tail and copies their positions to the line renderer. The vector owns the
 * joints; their links and _head are plain pointers into it.
 */
#include "src/effects/Trail.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"
#include "engine/render/LineRenderer.h"

namespace qelt {

void Trail::start() {
    mainTS = transform();
    _lineRenderer = getComponent<LineRenderer>();
    for (int i = 0; i < jointCount; ++i) AddJoint();
}

void Trail::AddJoint() {
    auto joint = std::make_unique<TrailJoint>();
    joint->massInverse = 0.05f;
    if (_pointList.empty()) {
        joint->pos = transform()->position();
        _head = joint.get();
    } else {
        TrailJoint* last = _pointList.back().get();
        joint->pre = last;
        // A new joint starts exactly on the last one and is spread out by the later updates.
        joint->pos = last->pos;
        last->next = joint.get();
    }
    // Moving the unique_ptr does not move the joint, so the pointers stored above stay valid, also
    // when the vector grows.
    _pointList.push_back(std::move(joint));
}

void Trail::SetLimitMaxScale(float _target) {
    limitMaxScale = _target;
}

void Trail::Dispose() {
    // Destroys the whole object, not just this component.
    qelt::destroy(gameObject());
}

void Trail::update() {
    const float dt = static_cast<float>(Time::current().deltaTime());
    // Closes a share of the gap each frame: at dt 0.1 and speed 2, going from 1 to 2 gives 1.2,
    // then 1.36.
    limitMaxScaleCurrent = Mathf::lerp(limitMaxScaleCurrent, limitMaxScale, dt * limitMaxScaleChangeSpeed);
    // The head moves first because the next joint is measured from it in this same frame.
    if (_head) _head->pos = transform()->position();
    LineRenderer* line = _lineRenderer.get();
    if (line) line->setPositionCount(static_cast<int>(_pointList.size()));
    for (std::size_t i = 0; i < _pointList.size(); ++i) {
        _pointList[i]->update(dt, *this);
        if (line) line->setPosition(static_cast<int>(i), _pointList[i]->pos);
    }
}

QELT_REFLECT(Trail) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<WindSpace>("WindSpace", {{"LOCAL", WindSpace::LOCAL}, {"WORLD", WindSpace::WORLD}});
    cls.field("flexible", &Trail::flexible);
    cls.field("drag", &Trail::drag);
    cls.field("limitMax", &Trail::limitMax);
    cls.field("limitMaxScaleChangeSpeed", &Trail::limitMaxScaleChangeSpeed);
    cls.field("limitMaxScaleMoveScale", &Trail::limitMaxScaleMoveScale);
    cls.field("endForce", &Trail::endForce);
    cls.field("wind", &Trail::wind);
    cls.field("windSpace", &Trail::windSpace);
    cls.field("jointCount", &Trail::jointCount);
    cls.field("limitMaxScale", &Trail::limitMaxScale);
    cls.field("limitMaxScaleCurrent", &Trail::limitMaxScaleCurrent);
    cls.method("AddJoint", &Trail::AddJoint);
    cls.method("SetLimitMaxScale", &Trail::SetLimitMaxScale);
    cls.method("Dispose", &Trail::Dispose);
}

}  // namespace qelt
