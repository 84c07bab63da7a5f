/*
 * Tests bounding spheres against a camera's frustum, sorts them into distance bands and reports
 * what changed since the last cull. Constructors enter groups in a shared list, which cullAll
 * walks to find those aimed at the camera it was given. cull then compares each active sphere with
 * its stored state, updates the states, and only afterwards runs the callbacks. states_ holds one
 * entry per active sphere, so count_ bounds its indices.
 */
#include "engine/render/CullingGroup.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace qelt {

namespace {

std::vector<CullingGroup*>& liveGroups() {
    static std::vector<CullingGroup*> groups;
    return groups;
}

}  // namespace

CullingGroup::CullingGroup() {
    liveGroups().push_back(this);
}

CullingGroup::~CullingGroup() {
    dispose();
}

void CullingGroup::dispose() {
    if (disposed_) return;
    disposed_ = true;
    std::erase(liveGroups(), this);
    onStateChanged = nullptr;
}

void CullingGroup::setBoundingSpheres(std::vector<BoundingSphere> spheres) {
    spheres_ = std::move(spheres);
    setBoundingSphereCount(static_cast<int>(spheres_.size()));
}

// Surviving indices keep their last visibility and band, even when setBoundingSpheres has just
// replaced the spheres; added ones start invisible in band 0.
void CullingGroup::setBoundingSphereCount(int count) {
    count_ = std::clamp(count, 0, static_cast<int>(spheres_.size()));
    states_.resize(static_cast<std::size_t>(count_));
}

void CullingGroup::setDistanceReferencePoint(const Vector3& point) {
    referencePoint_ = point;
    referenceTransform_.reset();
}

void CullingGroup::setDistanceReferencePoint(Transform* transform) {
    referenceTransform_ = transform;
    referencePoint_.reset();
}

bool CullingGroup::isVisible(int index) const {
    return index >= 0 && index < count_ && states_[static_cast<std::size_t>(index)].visible;
}

int CullingGroup::getDistance(int index) const {
    return index >= 0 && index < count_ ? states_[static_cast<std::size_t>(index)].band : 0;
}

int CullingGroup::queryIndices(bool visible, std::vector<int>& out) const {
    out.clear();
    for (int i = 0; i < count_; ++i)
        if (states_[static_cast<std::size_t>(i)].visible == visible) out.push_back(i);
    return static_cast<int>(out.size());
}

// With limits 10 and 20, distance 10 gives band 1 and distance 25 gives band 2; without limits the
// band is 0.
int CullingGroup::bandOf(float distance) const {
    int band = 0;
    while (band < static_cast<int>(limits_.size()) && distance >= limits_[static_cast<std::size_t>(band)])
        ++band;
    return band;
}

void CullingGroup::cullAll(Camera& camera) {
    // A callback may dispose or create groups; those made meanwhile wait for the next cull.
    const auto groups = liveGroups();
    // Membership is checked before camera_ is read, because a pointer in the copy may belong to a
    // group that an earlier callback destroyed.
    for (CullingGroup* group : groups)
        if (std::find(liveGroups().begin(), liveGroups().end(), group) != liveGroups().end() &&
            group->camera_.get() == &camera)
            group->cull(camera);
}

void CullingGroup::cull(Camera& camera) {
    const auto planes = camera.frustumPlanes();
    Vector3 reference = camera.transform()->position();
    if (referencePoint_)
        reference = *referencePoint_;
    else if (Transform* t = referenceTransform_.get())
        reference = t->position();
    std::vector<CullingGroupEvent> changes;
    for (int i = 0; i < count_; ++i) {
        const BoundingSphere& s = spheres_[static_cast<std::size_t>(i)];
        bool inside = true;
        for (const Plane& p : planes)
            if (p.getDistanceToPoint(s.position) < -s.radius) {
                inside = false;
                break;
            }
        // Measured to the surface and floored at 0 when the reference is inside: a centre 12 away
        // with radius 3 gives 9.
        const int band = bandOf(std::max(0.0f, (s.position - reference).magnitude() - s.radius));
        State& state = states_[static_cast<std::size_t>(i)];
        if (state.visible == inside && state.band == band) continue;
        changes.push_back({i, inside, state.visible, band, state.band});
        state.visible = inside;
        state.band = band;
    }
    // The states are all current before the first callback, so a callback may query the group.
    for (const auto& change : changes) {
        if (disposed_ || !onStateChanged) return;
        // Calls a copy, since the callback may replace onStateChanged or dispose the group, which
        // would destroy the function while it runs.
        auto callback = onStateChanged;
        callback(change);
    }
}

}  // namespace qelt
