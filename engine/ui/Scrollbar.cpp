/*
 * Places the handle from a value and a size, and turns pointer positions back into a value. Both
 * directions work in fractions of the handle's parent rectangle, which is what anchors are
 * measured in. Presses and drags end in updateDrag, which calls setValue, so listeners hear about
 * changes made by the user.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>

#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/RectTransformUtility.h"

namespace qelt {

RectTransform* Scrollbar::handleRect() const noexcept {
    return handleRect_.get();
}

void Scrollbar::setHandleRect(RectTransform* rect) {
    handleRect_ = rect;
    updateVisuals();
}

// The value is left alone, so no event is raised; only the handle's extent and place change.
void Scrollbar::setSize(float value) {
    size_ = std::clamp(value, 0.0f, 1.0f);
    updateVisuals();
}

void Scrollbar::set(float input, bool notify) {
    const float next = std::clamp(input, 0.0f, 1.0f);
    // The comparison follows the clamp, so an input of 1.5 at value 1 changes nothing. It also
    // ends the loop when a listener writes the same value back.
    if (next == value_) return;
    value_ = next;
    updateVisuals();
    // Listeners run last, so one that reads the value or sets it again finds the new value and the
    // moved handle.
    if (notify) onValueChanged.invoke(value_);
}

void Scrollbar::updateVisuals() {
    RectTransform* handle = handleRect_.get();
    if (!handle) return;
    Vector2 anchorMin(0.0f, 0.0f);
    Vector2 anchorMax(1.0f, 1.0f);
    // The value covers only the part of the bar the handle leaves free, so the handle never runs
    // past the end. Value 0.5 with size 0.2 gives movement 0.4 and anchors 0.4 to 0.6.
    const float movement = value_ * (1.0f - size_);
    const int a = axis();
    // Reversed bars measure from the far end: value 0.25 with size 0.2 gives movement 0.2 and
    // anchors 0.6 to 0.8.
    const float lo = reverse() ? 1.0f - movement - size_ : movement;
    (a == 0 ? anchorMin.x : anchorMin.y) = lo;
    (a == 0 ? anchorMax.x : anchorMax.y) = lo + size_;
    handle->setAnchorMin(anchorMin);
    handle->setAnchorMax(anchorMax);
}

void Scrollbar::updateDrag(const Vector2& screenPoint) {
    auto* bar = handleRect_ ? dynamic_cast<RectTransform*>(handleRect_->parent()) : nullptr;
    if (!bar) return;
    Vector2 local;
    if (!RectTransformUtility::screenPointToLocalPointInRectangle(*bar, screenPoint, local)) return;
    const Rect r = bar->rect();
    const int a = axis();
    const float length = (a == 0 ? r.width : r.height) * (1.0f - size_);
    // A handle of size 1 fills the bar and has nowhere to go; returning keeps the value and avoids
    // dividing by zero.
    if (length <= 0.0f) return;
    const float handleHalf = (a == 0 ? r.width : r.height) * size_ * 0.5f;
    // Taking off half the handle puts its centre under the pointer. On a bar 200 wide with size
    // 0.2, length is 160 and half the handle is 20, so a pointer 100 from the left edge gives 80 /
    // 160 = 0.5.
    const float along = (a == 0 ? local.x - r.xMin() : local.y - r.yMin()) - handleHalf;
    const float v = std::clamp(along / length, 0.0f, 1.0f);
    setValue(reverse() ? 1.0f - v : v);
}

void Scrollbar::OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) {
    if (isActiveAndEnabled() && isInteractable() && eventData->button == PointerEventData::InputButton::Left)
        updateDrag(eventData->position);
}

void Scrollbar::OnDrag(const std::shared_ptr<PointerEventData>& eventData) {
    if (isActiveAndEnabled() && isInteractable() && eventData->button == PointerEventData::InputButton::Left)
        updateDrag(eventData->position);
}

void Scrollbar::OnInitializePotentialDrag(const std::shared_ptr<PointerEventData>& eventData) {
    eventData->useDragThreshold = false;
}

void Scrollbar::OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) {
    // The base class handles selection and the pressed look; the checks are repeated below because
    // it returns nothing about whether it accepted the press.
    Selectable::OnPointerDown(eventData);
    if (isActiveAndEnabled() && isInteractable() && eventData->button == PointerEventData::InputButton::Left)
        updateDrag(eventData->position);
}

QELT_REFLECT(Scrollbar) {
    cls.base<Selectable>();
    cls.component();
    cls.enumeration<Scrollbar::Direction>("Direction", {{"LeftToRight", Scrollbar::Direction::LeftToRight},
                                                        {"RightToLeft", Scrollbar::Direction::RightToLeft},
                                                        {"BottomToTop", Scrollbar::Direction::BottomToTop},
                                                        {"TopToBottom", Scrollbar::Direction::TopToBottom}});
    cls.property("handleRect", &Scrollbar::handleRect, &Scrollbar::setHandleRect);
    cls.property("direction", &Scrollbar::direction, &Scrollbar::setDirection);
    // Writes through this property notify listeners, which is why the silent setter is registered
    // separately.
    cls.property("value", &Scrollbar::value, &Scrollbar::setValue);
    cls.property("size", &Scrollbar::size, &Scrollbar::setSize);
    cls.field("onValueChanged", &Scrollbar::onValueChanged);
    cls.method("SetValueWithoutNotify", &Scrollbar::setValueWithoutNotify);
    cls.method("OnBeginDrag", &Scrollbar::OnBeginDrag);
    cls.method("OnDrag", &Scrollbar::OnDrag);
}

}  // namespace qelt
