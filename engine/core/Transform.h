#pragma once

#include <cstddef>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace qelt {

enum class Space : int { World = 0, Self = 1 };

// Position, rotation and scale of a scene object, and the view of the scene hierarchy.
// Local values are stored; world values are derived through the parent chain and cached.
class Transform : public Component {
    QELT_OBJECT(Transform)
public:
    Transform() = default;

    // ---- local and world placement ----
    Vector3 localPosition() const { return localPosition_; }
    void setLocalPosition(const Vector3& position);
    Vector3 position() const;
    void setPosition(const Vector3& position);

    Quaternion localRotation() const { return localRotation_; }
    void setLocalRotation(const Quaternion& rotation);
    Quaternion rotation() const;
    void setRotation(const Quaternion& rotation);

    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(const Vector3& degrees) { setLocalRotation(Quaternion::euler(degrees)); }
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(const Vector3& degrees) { setRotation(Quaternion::euler(degrees)); }

    Vector3 localScale() const { return localScale_; }
    void setLocalScale(const Vector3& scale);
    // World scale, approximated from the world matrix (exact without skew).
    Vector3 lossyScale() const;

    void setPositionAndRotation(const Vector3& position, const Quaternion& rotation);
    void setLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation);

    // ---- axes ----
    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 right() const { return rotation() * Vector3::right; }
    Vector3 up() const { return rotation() * Vector3::up; }
    void setForward(const Vector3& direction) { setRotation(Quaternion::lookRotation(direction)); }
    void setUp(const Vector3& direction) { setRotation(Quaternion::fromToRotation(Vector3::up, direction)); }
    void setRight(const Vector3& direction) {
        setRotation(Quaternion::fromToRotation(Vector3::right, direction));
    }

    // ---- matrices and conversions ----
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;
    Vector3 transformPoint(const Vector3& point) const;
    Vector3 inverseTransformPoint(const Vector3& point) const;
    // Rotation only.
    Vector3 transformDirection(const Vector3& direction) const;
    Vector3 inverseTransformDirection(const Vector3& direction) const;
    // Rotation and scale, no translation.
    Vector3 transformVector(const Vector3& vector) const;
    Vector3 inverseTransformVector(const Vector3& vector) const;

    // ---- motion ----
    void translate(const Vector3& translation, Space relativeTo = Space::Self);
    void translate(const Vector3& translation, const Transform* relativeTo);
    void rotate(const Vector3& eulerDegrees, Space relativeTo = Space::Self);
    void rotate(const Vector3& axis, float angleDegrees, Space relativeTo = Space::Self);
    void rotateAround(const Vector3& point, const Vector3& axis, float angleDegrees);
    void lookAt(const Transform& target, const Vector3& worldUp = Vector3::up);
    void lookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up);

    // Set by any change of this transform or of a parent's; only cleared by the user.
    bool hasChanged() const noexcept { return hasChanged_; }
    void setHasChanged(bool changed) noexcept { hasChanged_ = changed; }

    // ---- hierarchy ----
    Transform* parent() const;
    // Keeps the world placement when worldPositionStays, else the local values.
    // Throws std::invalid_argument when `parent` is this transform or one of its descendants.
    void setParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    std::size_t childCount() const;
    // Throws std::out_of_range for a bad index.
    Transform* getChild(std::size_t index) const;
    // The descendant at a slash-separated path of child names ("a/b/c"), or nullptr.
    Transform* find(std::string_view path) const;
    bool isChildOf(const Transform* parent) const;
    void detachChildren();
    std::size_t siblingIndex() const;
    void setSiblingIndex(std::size_t index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling();
    std::size_t hierarchyCount() const;

protected:
    void markChanged();
    // RectTransform keeps its anchored position in step with the local position.
    virtual void localPositionChanged() {}
    virtual void parentChanged(bool worldPositionStays) { (void)worldPositionStays; }
    void storeLocalPosition(const Vector3& position);
    void copyPlacementFrom(const Transform& other);

private:
    friend class GameObject;

    const Matrix4x4& worldMatrix() const;
    // onTransformParentChanged for this subtree / onTransformChildrenChanged for this object.
    void raiseParentChanged();
    void raiseChildrenChanged();

    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1.0f, 1.0f, 1.0f};
    mutable Matrix4x4 world_ = Matrix4x4::identity;
    mutable Quaternion worldRotation_{};
    mutable bool worldDirty_ = true;
    bool hasChanged_ = true;
};

}  // namespace qelt
