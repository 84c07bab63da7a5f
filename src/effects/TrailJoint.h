#pragma once

#include "engine/math/Vector3.h"

namespace qelt {

class Trail;

// One node of a trail's chain: a point mass pulled by springs towards its neighbours, pushed by the
// wind and held within the trail's segment length of the node before it.
class TrailJoint {
public:
    Vector3 pos;
    float massInverse = 0.05f;
    Vector3 speed;
    TrailJoint* pre = nullptr;
    TrailJoint* next = nullptr;

    // The head (no `pre`) stays where the trail puts it.
    void update(float deltaTime, const Trail& tu);
};

}  // namespace qelt
