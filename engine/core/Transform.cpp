/*
 * Places objects in the scene tree and moves them between parents. Local position, rotation and
 * scale are the stored truth; the world matrix and rotation are caches, marked stale down the
 * whole subtree by markChanged() and rebuilt on the next read. World-space setters convert into
 * the parent's space and end in the local setters. The parent links and child lists live in
 * GameObject, so hierarchy calls work on those, then mark the caches stale where placement is
 * affected and tell the behaviours concerned.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace qelt {

namespace {

// Collects references first so that the callers can run callbacks afterwards without walking lists
// those callbacks may change. Inactive or disabled behaviours are left out; with `recursive`, an
// object's own come before those of its children.
void forEachBehaviour(GameObject& go, bool recursive, std::vector<Ref<Behaviour>>& out) {
    for (std::size_t i = 0; i < go.componentCount(); ++i) {
        if (auto* b = dynamic_cast<Behaviour*>(go.componentAt(i)); b && b->isActiveAndEnabled())
            out.emplace_back(b);
    }
    if (!recursive) return;
    for (std::size_t i = 0; i < go.childCount(); ++i) forEachBehaviour(*go.childAt(i), true, out);
}

}  // namespace

// ---- change tracking ----------------------------------------------------------------------

void Transform::markChanged() {
    // The walk does not stop at a subtree that is already stale, because hasChanged_ can be reset
    // on its own and must be raised again on every descendant.
    hasChanged_ = true;
    worldDirty_ = true;
    GameObject* go = gameObject_;
    if (!go) return;
    for (auto& child : go->children_) child->transform_->markChanged();
}

// Climbs through the parents only as far as the first one whose cache is still valid. The matrix
// and worldRotation_ are rebuilt together, so one flag covers both.
const Matrix4x4& Transform::worldMatrix() const {
    if (worldDirty_) {
        const Matrix4x4 local = Matrix4x4::trs(localPosition_, localRotation_, localScale_);
        const Transform* p = gameObject_ && gameObject_->parent_ ? gameObject_->parent_->transform_ : nullptr;
        if (p) {
            // Parent on the left: a point passes through the local matrix first, then through the
            // parent's.
            world_ = p->worldMatrix() * local;
            // Built from the rotations alone, so scale in the chain does not leak into it.
            worldRotation_ = p->rotation() * localRotation_;
        } else {
            world_ = local;
            worldRotation_ = localRotation_;
        }
        worldDirty_ = false;
    }
    return world_;
}

// The bare store: unlike setLocalPosition() it neither checks that the object is alive nor calls
// localPositionChanged().
void Transform::storeLocalPosition(const Vector3& position) {
    localPosition_ = position;
    markChanged();
}

// Copies local values, so under a different parent the same numbers give a different world
// placement.
void Transform::copyPlacementFrom(const Transform& other) {
    localPosition_ = other.localPosition_;
    localRotation_ = other.localRotation_;
    localScale_ = other.localScale_;
    markChanged();
}

// ---- placement ----------------------------------------------------------------------------

void Transform::setLocalPosition(const Vector3& position) {
    checkAlive();
    storeLocalPosition(position);
    // Comes last, so the hook already sees the new position and stale caches.
    localPositionChanged();
}

Vector3 Transform::position() const {
    checkAlive();
    const Matrix4x4& m = worldMatrix();
    return {m.m03, m.m13, m.m23};
}

// Under an unrotated parent at (10, 0, 0) with scale 2, the world position (14, 0, 0) is stored as
// local (2, 0, 0).
void Transform::setPosition(const Vector3& position) {
    Transform* p = parent();
    setLocalPosition(p ? p->inverseTransformPoint(position) : position);
}

void Transform::setLocalRotation(const Quaternion& rotation) {
    checkAlive();
    // Keeps rounding errors from building up over repeated rotations; the world setter and both
    // rotate() forms pass through here too.
    localRotation_ = rotation.normalized();
    markChanged();
}

Quaternion Transform::rotation() const {
    checkAlive();
    // Called for its side effect: it refreshes worldRotation_ when the cache is stale.
    worldMatrix();
    return worldRotation_;
}

void Transform::setRotation(const Quaternion& rotation) {
    Transform* p = parent();
    // World rotation is parent * local, so the parent's inverse goes on the left.
    setLocalRotation(p ? Quaternion::inverse(p->rotation()) * rotation : rotation);
}

void Transform::setLocalScale(const Vector3& scale) {
    checkAlive();
    localScale_ = scale;
    markChanged();
}

// A rotated child of an unevenly scaled parent can be sheared; the off-diagonal part is then
// dropped and the result is only an approximation.
Vector3 Transform::lossyScale() const {
    // Undo the world rotation; what is left on the diagonal is the scale, signs included.
    const Matrix4x4 m = Matrix4x4::rotate(Quaternion::inverse(rotation())) * worldMatrix();
    return {m.m00, m.m11, m.m22};
}

// The position depends on the parent and not on this object's rotation, so the second call does
// not disturb the first. The position hook still runs before the new rotation is stored.
void Transform::setPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    setPosition(position);
    setRotation(rotation);
}

void Transform::setLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    setLocalPosition(position);
    setLocalRotation(rotation);
}

// ---- conversions --------------------------------------------------------------------------

Matrix4x4 Transform::localToWorldMatrix() const {
    checkAlive();
    return worldMatrix();
}

// The inverse is worked out at each call and not cached; for many points, fetch the matrix once.
Matrix4x4 Transform::worldToLocalMatrix() const {
    checkAlive();
    return worldMatrix().inverse();
}

Vector3 Transform::transformPoint(const Vector3& point) const {
    checkAlive();
    return worldMatrix().multiplyPoint3x4(point);
}

Vector3 Transform::inverseTransformPoint(const Vector3& point) const {
    return worldToLocalMatrix().multiplyPoint3x4(point);
}

// Uses the rotation alone, so neither position nor scale affects the result, unlike
// transformVector(), which goes through the matrix.
Vector3 Transform::transformDirection(const Vector3& direction) const {
    return rotation() * direction;
}

Vector3 Transform::inverseTransformDirection(const Vector3& direction) const {
    return Quaternion::inverse(rotation()) * direction;
}

Vector3 Transform::transformVector(const Vector3& vector) const {
    checkAlive();
    return worldMatrix().multiplyVector(vector);
}

Vector3 Transform::inverseTransformVector(const Vector3& vector) const {
    return worldToLocalMatrix().multiplyVector(vector);
}

// ---- motion -------------------------------------------------------------------------------

void Transform::translate(const Vector3& translation, Space relativeTo) {
    if (relativeTo == Space::World) {
        setPosition(position() + translation);
    } else {
        // The step is turned to the object's axes but not scaled: 1 unit along its own x moves it
        // 1 world unit even at scale 5.
        setPosition(position() + transformDirection(translation));
    }
}

void Transform::translate(const Vector3& translation, const Transform* relativeTo) {
    // Without a reference transform the translation is taken along the world axes.
    setPosition(position() + (relativeTo ? relativeTo->transformDirection(translation) : translation));
}

void Transform::rotate(const Vector3& eulerDegrees, Space relativeTo) {
    const Quaternion q = Quaternion::euler(eulerDegrees);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    // The first needs no parent, so it stays in local space.
    if (relativeTo == Space::Self) {
        setLocalRotation(localRotation_ * q);
    } else {
        setRotation(q * rotation());
    }
}

void Transform::rotate(const Vector3& axis, float angleDegrees, Space relativeTo) {
    // Once the axis is in world space, both cases share the same left multiplication.
    const Vector3 worldAxis = relativeTo == Space::Self ? transformDirection(axis) : axis;
    setRotation(Quaternion::angleAxis(angleDegrees, worldAxis) * rotation());
}

// Swings the position around the point and turns the object by the same angle, so it keeps the
// same side towards the point. From (1, 0, 0), 180 degrees about y through the origin leads to
// (-1, 0, 0).
void Transform::rotateAround(const Vector3& point, const Vector3& axis, float angleDegrees) {
    const Quaternion q = Quaternion::angleAxis(angleDegrees, axis);
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::lookAt(const Transform& target, const Vector3& worldUp) {
    lookAt(target.position(), worldUp);
}

void Transform::lookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    const Vector3 forward = worldPosition - position();
    // Closer than 1e-6 units there is no usable direction, so the present rotation stays.
    if (forward.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::lookRotation(forward, worldUp));
}

// ---- hierarchy ----------------------------------------------------------------------------

Transform* Transform::parent() const {
    checkAlive();
    return gameObject_->parent_ ? gameObject_->parent_->transform_ : nullptr;
}

// Starts at the object itself, so a transform counts as its own child; setParent() relies on that
// to refuse itself as parent.
bool Transform::isChildOf(const Transform* parent) const {
    checkAlive();
    if (!parent) return false;
    for (const GameObject* go = gameObject_; go; go = go->parent_) {
        if (go->transform_ == parent) return true;
    }
    return false;
}

// Works in a fixed order: check, record the world placement, hand over ownership, restore the
// placement, then notify. The callbacks come last because they may change the tree again.
void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    checkAlive();
    GameObject* go = gameObject_;
    if (newParent) newParent->checkAlive();
    GameObject* target = newParent ? newParent->gameObject_ : nullptr;
    // Setting the present parent again changes nothing: the sibling index stays and no callback
    // runs.
    if (target == go->parent_) return;
    if (newParent && newParent->isChildOf(this)) {
        throw std::invalid_argument("Cannot make '" + go->name() +
                                    "' a child of itself or of its own descendant.");
    }
    // A request involving an object under destruction is dropped silently, though the cycle check
    // above still throws first.
    if (go->beingDestroyed_ || (target && target->beingDestroyed_)) return;

    // Must be read before the detach, while the old parent still defines them.
    const Vector3 worldPosition = position();
    const Quaternion worldRotation = rotation();
    const Vector3 worldScale = lossyScale();
    GameObject* oldParent = go->parent_;

    // `self` owns the object while it is in neither list; losing it here would free the object.
    std::unique_ptr<GameObject> self = go->detachFromOwner();
    // A new root stays in its own scene, while a new child joins its parent's scene. Either way it
    // is appended as the last sibling.
    Scene* scene = target ? target->scene_ : go->scene_;
    go->attachTo(target, scene, std::move(self), target ? target->children_.size() : scene->roots_.size());

    // When false, the local values are left as they are and the object takes up the same offset
    // from its new parent.
    if (worldPositionStays) {
        const Transform* p = newParent;
        // The fields are written directly, so the subtree is marked once below and not once per
        // value.
        localPosition_ = p ? p->inverseTransformPoint(worldPosition) : worldPosition;
        localRotation_ =
            p ? (Quaternion::inverse(p->rotation()) * worldRotation).normalized() : worldRotation;
        if (p) {
            const Vector3 ps = p->lossyScale();
            // World scale 6 under a parent scale of 2 becomes 3. On an axis where the parent's
            // scale is 0, the world value is kept instead of dividing by zero.
            auto divide = [](float a, float b) { return b != 0.0f ? a / b : a; };
            localScale_ = {divide(worldScale.x, ps.x), divide(worldScale.y, ps.y),
                           divide(worldScale.z, ps.z)};
        } else {
            localScale_ = worldScale;
        }
    }
    // Needed even when the local values did not change, since the cached world values came from
    // the old parent.
    markChanged();
    parentChanged(worldPositionStays);
    // Runs before the callbacks, whose receivers are picked by isActiveAndEnabled().
    go->refreshActivation();

    raiseParentChanged();
    // The callbacks just run may have destroyed the old parent, hence the check.
    if (oldParent && !oldParent->isDestroyed()) oldParent->transform_->raiseChildrenChanged();
    if (target) target->transform_->raiseChildrenChanged();
}

Transform* Transform::root() const {
    checkAlive();
    const GameObject* go = gameObject_;
    while (go->parent_) go = go->parent_;
    return go->transform_;
}

std::size_t Transform::childCount() const {
    checkAlive();
    return gameObject_->children_.size();
}

Transform* Transform::getChild(std::size_t index) const {
    checkAlive();
    if (index >= gameObject_->children_.size()) throw std::out_of_range("Transform child out of bounds");
    return gameObject_->children_.at(index)->transform_;
}

// Walks one level per path part: "Arm/Hand" looks for Arm among the children, then Hand among
// Arm's. Empty parts are skipped, so "/Arm//Hand" finds the same object and an empty path returns
// this transform.
Transform* Transform::find(std::string_view path) const {
    checkAlive();
    const GameObject* current = gameObject_;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const GameObject* next = nullptr;
        // The first match is final: if two children are named Arm and only the second holds Hand,
        // the result is null.
        for (const auto& child : current->children_) {
            if (!child->isDestroyed() && child->name() == part) {
                next = child.get();
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return current->transform_;
}

void Transform::detachChildren() {
    checkAlive();
    // Taken from the back, so children A, B, C join the end of the scene's roots as C, B, A.
    while (!gameObject_->children_.empty())
        gameObject_->children_.back()->transform_->setParent(nullptr, true);
}

std::size_t Transform::siblingIndex() const {
    checkAlive();
    return gameObject_->ownerList().indexOf(*gameObject_);
}

void Transform::setSiblingIndex(std::size_t index) {
    checkAlive();
    auto& list = gameObject_->ownerList();
    const std::size_t from = siblingIndex();
    // The list holds at least this object, so size() - 1 cannot wrap. In a list of 4, index 9
    // becomes 3.
    const std::size_t to = std::min(index, list.size() - 1);
    if (from == to) return;
    list.move(from, to);
    // Roots have no parent to notify, so reordering them raises nothing.
    if (GameObject* p = gameObject_->parent_) p->transform_->raiseChildrenChanged();
}

void Transform::setAsLastSibling() {
    checkAlive();
    setSiblingIndex(gameObject_->ownerList().size() - 1);
}

// Includes the object itself: one with two childless children gives 3.
std::size_t Transform::hierarchyCount() const {
    checkAlive();
    struct Count {
        static std::size_t of(const GameObject& go) {
            std::size_t n = 1;
            for (const auto& child : go.children_) n += of(*child);
            return n;
        }
    };
    return Count::of(*gameObject_);
}

// Reaches the whole subtree, because every descendant has gained a different chain of ancestors.
void Transform::raiseParentChanged() {
    std::vector<Ref<Behaviour>> receivers;
    forEachBehaviour(*gameObject_, true, receivers);
    for (auto& ref : receivers) {
        // The reference is empty if an earlier callback destroyed the behaviour; it is then
        // skipped.
        if (Behaviour* b = ref.get()) gameObject_->engine().guarded([b] { b->onTransformParentChanged(); });
    }
}

void Transform::raiseChildrenChanged() {
    std::vector<Ref<Behaviour>> receivers;
    // Not recursive: only the behaviours on the object whose child list changed are told.
    forEachBehaviour(*gameObject_, false, receivers);
    for (auto& ref : receivers) {
        if (Behaviour* b = ref.get()) gameObject_->engine().guarded([b] { b->onTransformChildrenChanged(); });
    }
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Transform) {
    cls.base<Component>();
    cls.enumeration<Space>("Space", {{"World", Space::World}, {"Self", Space::Self}});
    cls.property("position", &Transform::position, &Transform::setPosition);
    cls.property("localPosition", &Transform::localPosition, &Transform::setLocalPosition);
    cls.property("rotation", &Transform::rotation, &Transform::setRotation);
    cls.property("localRotation", &Transform::localRotation, &Transform::setLocalRotation);
    cls.property("eulerAngles", &Transform::eulerAngles, &Transform::setEulerAngles);
    cls.property("localEulerAngles", &Transform::localEulerAngles, &Transform::setLocalEulerAngles);
    cls.property("localScale", &Transform::localScale, &Transform::setLocalScale);
    cls.property("lossyScale", &Transform::lossyScale);
    cls.property("forward", &Transform::forward, &Transform::setForward);
    cls.property("right", &Transform::right, &Transform::setRight);
    cls.property("up", &Transform::up, &Transform::setUp);
    cls.property("localToWorldMatrix", &Transform::localToWorldMatrix);
    cls.property("worldToLocalMatrix", &Transform::worldToLocalMatrix);
    cls.property("hasChanged", &Transform::hasChanged, &Transform::setHasChanged);
    // Assigning the property keeps the world placement; the two-argument SetParent below lets the
    // caller choose.
    cls.property("parent", &Transform::parent, [](Transform& t, Transform* p) { t.setParent(p, true); });
    cls.property("root", &Transform::root);
    cls.property("childCount", [](const Transform& t) { return static_cast<int>(t.childCount()); });
    cls.property("hierarchyCount", [](const Transform& t) { return static_cast<int>(t.hierarchyCount()); });
    cls.method("SetParent", [](Transform& t, Transform* p) { t.setParent(p, true); });
    cls.method("SetParent", [](Transform& t, Transform* p, bool stays) { t.setParent(p, stays); });
    // A negative index turns into a huge unsigned one and so ends in getChild()'s out_of_range.
    cls.method("GetChild", [](const Transform& t, int i) { return t.getChild(static_cast<std::size_t>(i)); });
    cls.method("Find", &Transform::find);
    cls.method("IsChildOf", &Transform::isChildOf);
    cls.method("DetachChildren", &Transform::detachChildren);
    cls.method("GetSiblingIndex", [](const Transform& t) { return static_cast<int>(t.siblingIndex()); });
    // Negative values are raised to 0 before the cast; otherwise they would wrap and be clamped to
    // the last place.
    cls.method("SetSiblingIndex",
               [](Transform& t, int i) { t.setSiblingIndex(static_cast<std::size_t>(i < 0 ? 0 : i)); });
    cls.method("SetAsFirstSibling", &Transform::setAsFirstSibling);
    cls.method("SetAsLastSibling", &Transform::setAsLastSibling);
    cls.method("TransformPoint", &Transform::transformPoint);
    cls.method("InverseTransformPoint", &Transform::inverseTransformPoint);
    cls.method("TransformDirection", &Transform::transformDirection);
    cls.method("InverseTransformDirection", &Transform::inverseTransformDirection);
    cls.method("TransformVector", &Transform::transformVector);
    cls.method("InverseTransformVector", &Transform::inverseTransformVector);
    cls.method("Translate", [](Transform& t, const Vector3& v) { t.translate(v); });
    cls.method("Translate", [](Transform& t, const Vector3& v, Space s) { t.translate(v, s); });
    cls.method("Rotate", [](Transform& t, const Vector3& e) { t.rotate(e); });
    cls.method("Rotate", [](Transform& t, const Vector3& e, Space s) { t.rotate(e, s); });
    cls.method("Rotate",
               [](Transform& t, const Vector3& axis, float angle, Space s) { t.rotate(axis, angle, s); });
    cls.method("RotateAround", &Transform::rotateAround);
    // A null target is ignored, since lookAt() takes a reference.
    cls.method("LookAt", [](Transform& t, Transform* target) {
        if (target) t.lookAt(*target);
    });
    cls.method("LookAt", [](Transform& t, const Vector3& p) { t.lookAt(p); });
    cls.method("LookAt", [](Transform& t, const Vector3& p, const Vector3& up) { t.lookAt(p, up); });
    cls.method("SetPositionAndRotation", &Transform::setPositionAndRotation);
    cls.method("SetLocalPositionAndRotation", &Transform::setLocalPositionAndRotation);
}

}  // namespace qelt
