/*
 * Works out an interface element's rectangle from its parent's rectangle and keeps its anchored
 * position and local position in step. Most setters store a value and call applyLayout, which
 * derives the local position, notifies behaviours and lays out the children again, down the tree.
 * When the local position is the one that moved, localPositionChanged derives the anchored
 * position instead. Rectangles are not cached: rect() computes them on each call by walking up
 * through the parents.
 */
#include "engine/core/RectTransform.h"

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace qelt {

namespace {
// Each axis has its own factor and nothing is clamped, so a pivot outside 0 to 1 extrapolates:
// from 0 to 1 with factor 1.5 gives 1.5.
Vector2 lerpUnclamped(const Vector2& a, const Vector2& b, const Vector2& t) {
    return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y};
}
}  // namespace

// Recurses upward through rect(). A root, or a parent with a plain transform, yields the default
// rectangle, and the element's size then comes from its size delta alone.
Rect RectTransform::parentRect() const {
    const GameObject* go = gameObject_;
    if (!go || !go->parent_) return Rect{};
    if (const auto* p = dynamic_cast<const RectTransform*>(go->parent_->transform_)) return p->rect();
    return Rect{};
}

Rect RectTransform::rect() const {
    checkAlive();
    const Rect parent = parentRect();
    // The size is the anchored share of the parent plus the delta: parent width 800, anchors 0.25
    // and 0.75 and delta -20 give 800 * 0.5 - 20 = 380. With pivot 0.5 the rectangle then starts
    // at x = -190.
    const float w = parent.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
    const float h = parent.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
    return Rect(-pivot_.x * w, -pivot_.y * h, w, h);
}

// The point, in the parent's local space, from which the anchored position is measured. With
// parent x -400 and width 800, anchors 0 and 0.5 and pivot 0.5, the factor is 0.25 and the
// reference is -400 + 200 = -200.
Vector2 RectTransform::anchorReference() const {
    const Rect parent = parentRect();
    const Vector2 t = lerpUnclamped(anchorMin_, anchorMax_, pivot_);
    return {parent.x + parent.width * t.x, parent.y + parent.height * t.y};
}

void RectTransform::applyLayout() {
    const Vector2 reference = anchorReference();
    const Vector3 local = localPosition();
    storeLocalPosition({reference.x + anchoredPosition_.x, reference.y + anchoredPosition_.y, local.z});
    dimensionsChanged();
}

void RectTransform::dimensionsChanged() {
    GameObject* go = gameObject_;
    if (!go) return;
    // Receivers are collected before any is called, because a callback may add or remove
    // components. The weak references let the second loop skip behaviours destroyed by an earlier
    // callback.
    std::vector<Ref<Behaviour>> receivers;
    for (std::size_t i = 0; i < go->componentCount(); ++i) {
        if (auto* b = dynamic_cast<Behaviour*>(go->componentAt(i)); b && b->isActiveAndEnabled())
            receivers.emplace_back(b);
    }
    for (auto& ref : receivers) {
        if (Behaviour* b = ref.get()) go->engine().guarded([b] { b->onRectTransformDimensionsChange(); });
    }
    // Children placed against this rect follow it.
    for (auto& child : go->children_) {
        // A child keeps its anchored position, gets a new local one and passes the change on to
        // its own children. A child with a plain transform ends the walk, since rectangles below
        // it do not depend on this one.
        if (auto* rt = dynamic_cast<RectTransform*>(child->transform_)) rt->applyLayout();
    }
}

// The inverse of applyLayout: with the reference at x = -200 and the local position at -150, the
// anchored position becomes 50.
void RectTransform::localPositionChanged() {
    const Vector2 reference = anchorReference();
    const Vector3 local = localPosition();
    anchoredPosition_ = {local.x - reference.x, local.y - reference.y};
}

void RectTransform::parentChanged(bool worldPositionStays) {
    if (worldPositionStays) {
        localPositionChanged();
        // The size may still differ, because the anchors now take their share of another parent's
        // rectangle.
        dimensionsChanged();
    } else {
        applyLayout();
    }
}

void RectTransform::setAnchorMin(const Vector2& value) {
    checkAlive();
    anchorMin_ = value;
    applyLayout();
}

void RectTransform::setAnchorMax(const Vector2& value) {
    checkAlive();
    anchorMax_ = value;
    applyLayout();
}

// The anchored position is kept, so the rectangle itself shifts. With width 100 and equal anchors,
// going from pivot 0.5 to 0 changes its span around the pivot from -50..50 to 0..100.
void RectTransform::setPivot(const Vector2& value) {
    checkAlive();
    pivot_ = value;
    applyLayout();
}

void RectTransform::setSizeDelta(const Vector2& value) {
    checkAlive();
    sizeDelta_ = value;
    applyLayout();
}

void RectTransform::setAnchoredPosition(const Vector2& value) {
    checkAlive();
    anchoredPosition_ = value;
    const Vector2 reference = anchorReference();
    const Vector3 local = localPosition();
    // Moving does not alter the size or the local rectangle, so neither behaviours nor children
    // need to be told.
    storeLocalPosition({reference.x + value.x, reference.y + value.y, local.z});
}

Vector3 RectTransform::anchoredPosition3D() const {
    checkAlive();
    return {anchoredPosition_.x, anchoredPosition_.y, localPosition().z};
}

void RectTransform::setAnchoredPosition3D(const Vector3& value) {
    checkAlive();
    anchoredPosition_ = {value.x, value.y};
    const Vector2 reference = anchorReference();
    // Depth has no anchored counterpart, so z goes straight into the local position.
    storeLocalPosition({reference.x + value.x, reference.y + value.y, value.z});
}

// With anchored position 10, size delta 100 and pivot 0.5, the offsets are 10 - 50 = -40 and 10 +
// 50 = 60.
Vector2 RectTransform::offsetMin() const {
    checkAlive();
    return anchoredPosition_ - Vector2::scale(sizeDelta_, pivot_);
}

Vector2 RectTransform::offsetMax() const {
    checkAlive();
    return anchoredPosition_ + Vector2::scale(sizeDelta_, Vector2(1.0f, 1.0f) - pivot_);
}

// Moves the lower-left corner while offsetMax stays put. From offsets -40 and 60 with pivot 0.5,
// setting -20 gives offset 20, size delta 80 and anchored position 20, so the upper offset is
// still 20 + 40 = 60. The liveness check happens inside offsetMin().
void RectTransform::setOffsetMin(const Vector2& value) {
    const Vector2 offset = value - offsetMin();
    sizeDelta_ -= offset;
    anchoredPosition_ += Vector2::scale(offset, Vector2(1.0f, 1.0f) - pivot_);
    applyLayout();
}

void RectTransform::setOffsetMax(const Vector2& value) {
    const Vector2 offset = value - offsetMax();
    sizeDelta_ += offset;
    // The pivot takes only its share of the growth, which keeps offsetMin fixed; with pivot 0 the
    // anchored position does not move.
    anchoredPosition_ += Vector2::scale(offset, pivot_);
    applyLayout();
}

std::array<Vector3, 4> RectTransform::getLocalCorners() const {
    const Rect r = rect();
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    return {Vector3(x0, y0, 0.0f), Vector3(x0, y1, 0.0f), Vector3(x1, y1, 0.0f), Vector3(x1, y0, 0.0f)};
}

std::array<Vector3, 4> RectTransform::getWorldCorners() const {
    std::array<Vector3, 4> corners = getLocalCorners();
    const Matrix4x4 m = localToWorldMatrix();
    for (auto& c : corners) c = m.multiplyPoint3x4(c);
    return corners;
}

void RectTransform::setSizeWithCurrentAnchors(Axis axis, float size) {
    checkAlive();
    const int i = static_cast<int>(axis);
    const Rect parent = parentRect();
    const float parentSize = i == 0 ? parent.width : parent.height;
    Vector2 delta = sizeDelta_;
    // Solves the size formula of rect() for the delta: a wanted size of 300 in a parent of 800
    // with anchors 0 and 1 needs -500.
    delta[i] = size - parentSize * (anchorMax_[i] - anchorMin_[i]);
    setSizeDelta(delta);
}

void RectTransform::setInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    checkAlive();
    const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    const bool end = edge == Edge::Top || edge == Edge::Right;
    const float anchor = end ? 1.0f : 0.0f;
    // Both anchors collapse onto the chosen edge, so the size delta becomes the size itself. The
    // other axis is untouched, and the fields are written directly so that the layout runs once.
    anchorMin_[axis] = anchor;
    anchorMax_[axis] = anchor;
    sizeDelta_[axis] = size;
    // Measured from the edge to the pivot: inset 10, size 100 and pivot 0.5 give 60 from the left
    // edge and -60 from the right.
    anchoredPosition_[axis] = end ? -inset - size * (1.0f - pivot_[axis]) : inset + size * pivot_[axis];
    applyLayout();
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(RectTransform) {
    using Axis = RectTransform::Axis;
    using Edge = RectTransform::Edge;
    cls.base<Transform>();
    cls.enumeration<RectTransform::Axis>("Axis",
                                         {{"Horizontal", Axis::Horizontal}, {"Vertical", Axis::Vertical}});
    cls.enumeration<RectTransform::Edge>(
        "Edge", {{"Left", Edge::Left}, {"Right", Edge::Right}, {"Top", Edge::Top}, {"Bottom", Edge::Bottom}});
    cls.property("anchorMin", &RectTransform::anchorMin, &RectTransform::setAnchorMin);
    cls.property("anchorMax", &RectTransform::anchorMax, &RectTransform::setAnchorMax);
    cls.property("pivot", &RectTransform::pivot, &RectTransform::setPivot);
    cls.property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::setSizeDelta);
    cls.property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::setAnchoredPosition);
    cls.property("anchoredPosition3D", &RectTransform::anchoredPosition3D,
                 &RectTransform::setAnchoredPosition3D);
    cls.property("offsetMin", &RectTransform::offsetMin, &RectTransform::setOffsetMin);
    cls.property("offsetMax", &RectTransform::offsetMax, &RectTransform::setOffsetMax);
    // Registered without a setter because it is derived; scripts resize through the anchors, size
    // delta, offsets or the two Set methods below.
    cls.property("rect", &RectTransform::rect);
    cls.method("GetLocalCorners", &RectTransform::getLocalCorners);
    cls.method("GetWorldCorners", &RectTransform::getWorldCorners);
    cls.method("SetSizeWithCurrentAnchors", &RectTransform::setSizeWithCurrentAnchors);
    cls.method("SetInsetAndSizeFromParentEdge", &RectTransform::setInsetAndSizeFromParentEdge);
}

}  // namespace qelt
