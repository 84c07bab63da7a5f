#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace qelt {

class Camera;
class Transform;

struct BoundingSphere {
    Vector3 position;
    float radius = 0.0f;
};

// One sphere whose visibility or distance band changed, as the change callback sees it.
struct CullingGroupEvent {
    int index = 0;
    bool isVisible = false;
    bool wasVisible = false;
    int currentDistance = 0;
    int previousDistance = 0;
    bool hasBecomeVisible() const noexcept { return isVisible && !wasVisible; }
    bool hasBecomeInvisible() const noexcept { return !isVisible && wasVisible; }
};

// A visibility group: bounding spheres tested against the frustum of one camera each time that
// camera culls, and sorted into distance bands around a reference point (the camera unless set).
// Spheres start invisible in band 0; every change of either raises onStateChanged once per
// sphere, in index order. Spheres past the sphere count are ignored.
class CullingGroup {
public:
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    Camera* targetCamera() const { return camera_.get(); }
    void setTargetCamera(Camera* camera) { camera_ = camera; }

    // The spheres are the group's own; boundingSpheres() may move them in place between frames.
    void setBoundingSpheres(std::vector<BoundingSphere> spheres);
    std::vector<BoundingSphere>& boundingSpheres() noexcept { return spheres_; }
    // How many of the spheres take part (all of them after setBoundingSpheres).
    void setBoundingSphereCount(int count);
    int boundingSphereCount() const noexcept { return count_; }

    // Ascending band limits: a sphere whose surface lies nearer than limit i (and not nearer than
    // limit i - 1) is in band i; beyond the last limit it is in band size().
    void setBoundingDistances(std::vector<float> limits) { limits_ = std::move(limits); }
    void setDistanceReferencePoint(const Vector3& point);
    void setDistanceReferencePoint(Transform* transform);

    bool isVisible(int index) const;
    int getDistance(int index) const;
    // Indices of the spheres whose visibility is `visible`; their number.
    int queryIndices(bool visible, std::vector<int>& out) const;

    std::function<void(const CullingGroupEvent&)> onStateChanged;

    // Stops culling and drops the callback; the destructor does the same.
    void dispose();
    bool isDisposed() const noexcept { return disposed_; }

    // Tests the groups that target `camera` (its render calls this before its own culling).
    static void cullAll(Camera& camera);

private:
    struct State {
        bool visible = false;
        int band = 0;
    };
    void cull(Camera& camera);
    int bandOf(float distance) const;

    Ref<Camera> camera_;
    std::vector<BoundingSphere> spheres_;
    std::vector<State> states_;
    int count_ = 0;
    std::vector<float> limits_;
    std::optional<Vector3> referencePoint_;
    Ref<Transform> referenceTransform_;
    bool disposed_ = false;
};

}  // namespace qelt
