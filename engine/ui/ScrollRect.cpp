/*
 * Scrolls a content rectangle within a view by drag, wheel, scrollbar or normalized position. The
 * event handlers move the content at once, while lateUpdate adds what needs time: the elastic
 * return, inertia and the velocity estimate during a drag. lateUpdate also compares the state with
 * its last snapshot and, on a change, refreshes the scrollbars and invokes onValueChanged. Both
 * bounds are held in the view's local space and must be current before calculateOffset reads them,
 * which is why updateBounds is called so often.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Scrollbar.h"

namespace qelt {

namespace {
float rubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0.0f) return 0.0f;
    // Damps an overshoot so that it grows ever more slowly towards the view size, keeping its
    // sign. An overshoot of 100 in a view of 200 gives (1 - 1 / 1.275) * 200, about 43.
    return (1.0f - (1.0f / ((std::fabs(overStretching) * 0.55f / viewSize) + 1.0f))) * viewSize *
           (overStretching < 0.0f ? -1.0f : 1.0f);
}
// Lets code written once serve both axes: 0 is x, anything else is y.
float& at(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float at(const Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
bool leftButton(const PointerEventData& e) {
    return e.button == PointerEventData::InputButton::Left;
}
}  // namespace

RectTransform* ScrollRect::content() const noexcept {
    return content_.get();
}
void ScrollRect::setContent(RectTransform* rect) {
    content_ = rect;
}
RectTransform* ScrollRect::viewport() const noexcept {
    return viewport_.get();
}
void ScrollRect::setViewport(RectTransform* rect) {
    viewport_ = rect;
}
Scrollbar* ScrollRect::horizontalScrollbar() const noexcept {
    return horizontalScrollbar_.get();
}
Scrollbar* ScrollRect::verticalScrollbar() const noexcept {
    return verticalScrollbar_.get();
}

// Without a viewport the object's own rectangle is the view. The result is null when that
// transform is not a RectTransform, so callers must check it.
RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport_.get()) return v;
    return dynamic_cast<RectTransform*>(transform());
}

void ScrollRect::setHorizontalScrollbar(Scrollbar* bar) {
    horizontalScrollbar_ = bar;
    if (bar)
        bar->onValueChanged.addListener([this](float v) {
            // updateScrollbars writes the bar's value itself; the flag keeps that write from
            // coming back as a request to move the content.
            if (!updatingScrollbars_) setNormalizedPositionOnAxis(v, 0);
        });
    updateScrollbars();
}

void ScrollRect::setVerticalScrollbar(Scrollbar* bar) {
    verticalScrollbar_ = bar;
    if (bar)
        bar->onValueChanged.addListener([this](float v) {
            if (!updatingScrollbars_) setNormalizedPositionOnAxis(v, 1);
        });
    updateScrollbars();
}

void ScrollRect::updateBounds() {
    RectTransform* view = viewRect();
    RectTransform* content = content_.get();
    viewBounds_ = view ? view->rect() : Rect();
    if (!content || !view) {
        contentBounds_ = Rect();
        return;
    }
    // Going through world space brings the content's own rotation and scale into the bounds.
    const auto corners = content->getWorldCorners();
    float xMin = std::numeric_limits<float>::max(), yMin = xMin;
    float xMax = std::numeric_limits<float>::lowest(), yMax = xMax;
    for (const Vector3& c : corners) {
        const Vector3 local = view->inverseTransformPoint(c);
        xMin = std::min(xMin, local.x);
        yMin = std::min(yMin, local.y);
        xMax = std::max(xMax, local.x);
        yMax = std::max(yMax, local.y);
    }
    // Content smaller than the view counts as the view's size around its pivot.
    const Vector2 pivot = content->pivot();
    // With a view 200 wide and content 100 wide at pivot 0.5, xMin moves left by 50 and the width
    // becomes 200; at pivot 0 only the right side grows. The bounds are thus at least as large as
    // the view.
    float w = xMax - xMin, h = yMax - yMin;
    const float excessX = viewBounds_.width - w;
    const float excessY = viewBounds_.height - h;
    if (excessX > 0) {
        xMin -= excessX * pivot.x;
        w = viewBounds_.width;
    }
    if (excessY > 0) {
        yMin -= excessY * pivot.y;
        h = viewBounds_.height;
    }
    contentBounds_ = Rect(xMin, yMin, w, h);
}

// Returns the correction that closes any gap between the content's edge and the view's after a
// move by delta, or zero when there is none. The bounds must describe the content before that
// move.
Vector2 ScrollRect::calculateOffset(const Vector2& delta) const {
    Vector2 offset{};
    if (movementType == MovementType::Unrestricted) return offset;
    if (horizontal) {
        // For a view from 0 to 100 and content from 0 to 300, a delta of 20 opens a gap on the
        // left: minOffset is -20 and becomes the correction. Padded content cannot leave gaps on
        // both sides, and the small tolerance ignores rounding.
        const float minOffset = viewBounds_.xMin() - (contentBounds_.xMin() + delta.x);
        const float maxOffset = viewBounds_.xMax() - (contentBounds_.xMax() + delta.x);
        if (minOffset < -0.001f)
            offset.x = minOffset;
        else if (maxOffset > 0.001f)
            offset.x = maxOffset;
    }
    if (vertical) {
        const float minOffset = viewBounds_.yMin() - (contentBounds_.yMin() + delta.y);
        const float maxOffset = viewBounds_.yMax() - (contentBounds_.yMax() + delta.y);
        if (maxOffset > 0.001f)
            offset.y = maxOffset;
        else if (minOffset < -0.001f)
            offset.y = minOffset;
    }
    return offset;
}

void ScrollRect::setContentAnchoredPosition(const Vector2& position) {
    RectTransform* content = content_.get();
    if (!content) return;
    Vector2 p = position;
    // An axis that is switched off keeps its current coordinate, whatever the caller worked out
    // for it.
    if (!horizontal) p.x = content->anchoredPosition().x;
    if (!vertical) p.y = content->anchoredPosition().y;
    if (!(p == content->anchoredPosition())) {
        content->setAnchoredPosition(p);
        // The bounds must follow the move, or the next offset would be computed from the old
        // place.
        updateBounds();
    }
}

void ScrollRect::OnInitializePotentialDrag(const std::shared_ptr<PointerEventData>& eventData) {
    // Stops content that is still gliding, so a new drag starts from rest.
    if (leftButton(*eventData)) velocity_ = Vector2::zero;
}

void ScrollRect::OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) {
    RectTransform* view = viewRect();
    if (!leftButton(*eventData) || !isActiveAndEnabled() || !view || !content_) return;
    updateBounds();
    // The conversion leaves its output unwritten when the view is edge-on, so the start point
    // needs a defined value first.
    pointerStartLocalCursor_ = Vector2::zero;
    RectTransformUtility::screenPointToLocalPointInRectangle(*view, eventData->position,
                                                             pointerStartLocalCursor_);
    // The drag is measured from this start and not from event to event, so clamping and damping do
    // not add up and the content finds its way back under the pointer.
    contentStartPosition_ = content_->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(const std::shared_ptr<PointerEventData>& eventData) {
    RectTransform* view = viewRect();
    if (!dragging_ || !leftButton(*eventData) || !isActiveAndEnabled() || !view || !content_) return;
    Vector2 localCursor;
    if (!RectTransformUtility::screenPointToLocalPointInRectangle(*view, eventData->position, localCursor))
        return;
    updateBounds();
    Vector2 position = contentStartPosition_ + (localCursor - pointerStartLocalCursor_);
    // The bounds describe the content where it is now, so the delta is taken from its current
    // position and not from the start of the drag.
    const Vector2 offset = calculateOffset(position - content_->anchoredPosition());
    position = position + offset;
    if (movementType == MovementType::Elastic) {
        // The position has already been pulled back to the edge; this lets a damped part of the
        // overshoot through. An offset of -100 in a view of 200 leaves the content about 43 past
        // the edge.
        if (offset.x != 0) position.x -= rubberDelta(offset.x, viewBounds_.width);
        if (offset.y != 0) position.y -= rubberDelta(offset.y, viewBounds_.height);
    }
    setContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) {
    // The velocity is kept, so lateUpdate can carry the content on with inertia.
    if (leftButton(*eventData)) dragging_ = false;
}

void ScrollRect::OnScroll(const std::shared_ptr<PointerEventData>& eventData) {
    if (!isActiveAndEnabled() || !content_) return;
    updateBounds();
    Vector2 delta = eventData->scrollDelta;
    // Wheel up moves the content down.
    delta.y *= -1.0f;
    if (vertical && !horizontal) {
        // A single-axis view follows the stronger wheel axis: a delta of (3, -1) scrolls a
        // vertical view by 3.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    // Read by the next lateUpdate, which makes the elastic return three times slower while the
    // wheel is turning.
    if (eventData->isScrolling()) scrolling_ = true;
    Vector2 position = content_->anchoredPosition() + delta * scrollSensitivity;
    // Only clamped content is corrected here. Elastic content may overshoot, and lateUpdate brings
    // it back.
    if (movementType == MovementType::Clamped)
        position = position + calculateOffset(position - content_->anchoredPosition());
    setContentAnchoredPosition(position);
}

void ScrollRect::lateUpdate() {
    RectTransform* content = content_.get();
    if (!content) return;
    updateBounds();
    // Unscaled time keeps the motion going when the game is slowed down or paused through the time
    // scale.
    const float dt = static_cast<float>(Time::current().unscaledDeltaTime());
    const Vector2 offset = calculateOffset(Vector2::zero);
    // A drag sets the position itself, so this motion must stay out of its way. Content at rest
    // within its limits skips the work.
    if (dt > 0.0f && !dragging_ && (!(offset == Vector2::zero) || !(velocity_ == Vector2::zero))) {
        Vector2 position = content->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            // Out of bounds, the elastic return takes the place of inertia on that axis.
            if (movementType == MovementType::Elastic && at(offset, axis) != 0) {
                float speed = at(velocity_, axis);
                const float smoothTime = scrolling_ ? elasticity * 3.0f : elasticity;
                const float current = at(content->anchoredPosition(), axis);
                // speed is both read and updated by the call; storing it in velocity_ lets the
                // next frame continue the same curve.
                at(position, axis) = Mathf::smoothDamp(current, current + at(offset, axis), speed, smoothTime,
                                                       std::numeric_limits<float>::infinity(), dt);
                if (std::fabs(speed) < 1.0f) speed = 0.0f;
                at(velocity_, axis) = speed;
            } else if (inertia) {
                // The rate is the share of speed left after one second, and the power makes it
                // independent of the frame rate: at 0.25, a speed of 800 falls to 400 in half a
                // second. Speeds under 1 are cut to zero so that the motion ends.
                at(velocity_, axis) *= std::pow(decelerationRate, dt);
                if (std::fabs(at(velocity_, axis)) < 1.0f) at(velocity_, axis) = 0.0f;
                at(position, axis) += at(velocity_, axis) * dt;
            } else {
                at(velocity_, axis) = 0.0f;
            }
        }
        if (movementType == MovementType::Clamped)
            position = position + calculateOffset(position - content->anchoredPosition());
        setContentAnchoredPosition(position);
    }
    // Must run before updatePrevData replaces prevPosition_. The blend smooths uneven frames: 10
    // units in 0.02 s is a speed of 500, and a fifth of it is taken in, so a velocity of 0 becomes
    // 100.
    if (dragging_ && inertia && dt > 0.0f) {
        const Vector2 newVelocity = (content->anchoredPosition() - prevPosition_) * (1.0f / dt);
        velocity_ = velocity_ + (newVelocity - velocity_) * std::min(1.0f, dt * 10.0f);
    }
    // Changed bounds count as well as a changed position, so resizing the content or the view also
    // updates the bars and the listeners.
    if (!(viewBounds_ == prevViewBounds_) || !(contentBounds_ == prevContentBounds_) ||
        !(content->anchoredPosition() == prevPosition_)) {
        updateScrollbars();
        onValueChanged.invoke(normalizedPosition());
        // Taken after the listeners have run, so the stored position includes a move made by them.
        updatePrevData();
    }
    scrolling_ = false;
}

void ScrollRect::onEnable() {
    // Taking the snapshot now keeps the first lateUpdate from reporting a change when nothing has
    // moved since.
    updateBounds();
    updatePrevData();
}

void ScrollRect::updatePrevData() {
    prevPosition_ = content_ ? content_->anchoredPosition() : Vector2::zero;
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
}

void ScrollRect::updateScrollbars() {
    if (!content_) return;
    // Stays set while the bars are written, so their listeners ignore these values.
    updatingScrollbars_ = true;
    if (Scrollbar* bar = horizontalScrollbar_.get()) {
        // The handle shows the visible share of the content and shrinks on overshoot: a view of
        // 100 over content of 400 gives 0.25, and 0.2 when pulled 20 past the edge.
        bar->setSize(contentBounds_.width > 0
                         ? std::clamp((viewBounds_.width - std::fabs(calculateOffset(Vector2::zero).x)) /
                                          contentBounds_.width,
                                      0.0f, 1.0f)
                         : 1.0f);
        bar->setValue(horizontalNormalizedPosition());
    }
    if (Scrollbar* bar = verticalScrollbar_.get()) {
        bar->setSize(contentBounds_.height > 0
                         ? std::clamp((viewBounds_.height - std::fabs(calculateOffset(Vector2::zero).y)) /
                                          contentBounds_.height,
                                      0.0f, 1.0f)
                         : 1.0f);
        bar->setValue(verticalNormalizedPosition());
    }
    updatingScrollbars_ = false;
}

float ScrollRect::horizontalNormalizedPosition() {
    updateBounds();
    // Content that fits leaves no hidden length to divide by, so the answer is one of the two
    // ends.
    if (contentBounds_.width <= viewBounds_.width ||
        std::fabs(contentBounds_.width - viewBounds_.width) < 1e-4f)
        return viewBounds_.xMin() > contentBounds_.xMin() ? 1.0f : 0.0f;
    // With the view starting at 0 and 100 wide, content starting at -150 and 400 wide gives 150 /
    // 300 = 0.5. 0 means the left edges meet and 1 the right edges.
    return (viewBounds_.xMin() - contentBounds_.xMin()) / (contentBounds_.width - viewBounds_.width);
}

float ScrollRect::verticalNormalizedPosition() {
    updateBounds();
    if (contentBounds_.height <= viewBounds_.height ||
        std::fabs(contentBounds_.height - viewBounds_.height) < 1e-4f)
        return viewBounds_.yMin() > contentBounds_.yMin() ? 1.0f : 0.0f;
    // Measured from the bottom edges, so 0 shows the bottom of the content and 1 its top.
    return (viewBounds_.yMin() - contentBounds_.yMin()) / (contentBounds_.height - viewBounds_.height);
}

Vector2 ScrollRect::normalizedPosition() {
    return Vector2(horizontalNormalizedPosition(), verticalNormalizedPosition());
}

void ScrollRect::setNormalizedPosition(const Vector2& value) {
    setNormalizedPositionOnAxis(value.x, 0);
    setNormalizedPositionOnAxis(value.y, 1);
}

// The inverse of the normalized getters. The value is not clamped, so one outside 0 to 1 places
// the content beyond its end.
void ScrollRect::setNormalizedPositionOnAxis(float value, int axis) {
    RectTransform* content = content_.get();
    if (!content) return;
    updateBounds();
    const float hidden = at(contentBounds_.size(), axis) - at(viewBounds_.size(), axis);
    // With 300 hidden and the view starting at 0, a value of 0.5 puts the content's lower edge at
    // -150.
    const float contentMin = at(viewBounds_.min(), axis) - value * hidden;
    Vector3 local = content->localPosition();
    const float current = axis == 0 ? local.x : local.y;
    // Shifts the local position by the distance between the wanted edge and the present one, so
    // the pivot and anchors need no separate handling.
    const float next = current + contentMin - at(contentBounds_.min(), axis);
    // A value that already holds, give or take rounding, leaves both the position and the velocity
    // alone.
    if (std::fabs(current - next) > 0.01f) {
        (axis == 0 ? local.x : local.y) = next;
        content->setLocalPosition(local);
        // Leftover inertia would otherwise carry the content away from the position just set.
        at(velocity_, axis) = 0.0f;
        updateBounds();
    }
}

QELT_REFLECT(ScrollRect) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<ScrollRect::MovementType>("MovementType",
                                              {{"Unrestricted", ScrollRect::MovementType::Unrestricted},
                                               {"Elastic", ScrollRect::MovementType::Elastic},
                                               {"Clamped", ScrollRect::MovementType::Clamped}});
    cls.property("content", &ScrollRect::content, &ScrollRect::setContent);
    cls.property("viewport", &ScrollRect::viewport, &ScrollRect::setViewport);
    // Going through the setters matters for both bars, since they attach the listener that moves
    // the content.
    cls.property("horizontalScrollbar", &ScrollRect::horizontalScrollbar,
                 &ScrollRect::setHorizontalScrollbar);
    cls.property("verticalScrollbar", &ScrollRect::verticalScrollbar, &ScrollRect::setVerticalScrollbar);
    cls.field("horizontal", &ScrollRect::horizontal);
    cls.field("vertical", &ScrollRect::vertical);
    cls.field("movementType", &ScrollRect::movementType);
    cls.field("elasticity", &ScrollRect::elasticity);
    cls.field("inertia", &ScrollRect::inertia);
    cls.field("decelerationRate", &ScrollRect::decelerationRate);
    cls.field("scrollSensitivity", &ScrollRect::scrollSensitivity);
    cls.property("velocity", &ScrollRect::velocity, &ScrollRect::setVelocity);
    cls.property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::setNormalizedPosition);
    cls.property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                 &ScrollRect::setHorizontalNormalizedPosition);
    cls.property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                 &ScrollRect::setVerticalNormalizedPosition);
    cls.field("onValueChanged", &ScrollRect::onValueChanged);
    cls.method("StopMovement", &ScrollRect::stopMovement);
    cls.method("OnBeginDrag", &ScrollRect::OnBeginDrag);
    cls.method("OnDrag", &ScrollRect::OnDrag);
    cls.method("OnEndDrag", &ScrollRect::OnEndDrag);
    cls.method("OnScroll", &ScrollRect::OnScroll);
}

}  // namespace qelt
