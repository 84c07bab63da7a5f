/*
 * Keeps a number within a range and shows it through the anchors of a fill and a handle rectangle.
 * Presses, drags and moves end in set(), which clamps, stores, redraws and then notifies, in that
 * order. Drawing works from the value's fraction of the range, and the direction enters as an axis
 * index and a mirror flag. Setters that change the range or rounding, and onEnable(), redraw again
 * after set(), because set() returns early when the value stays the same.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransformUtility.h"

namespace qelt {

namespace {
// Null when there is no rectangle or its parent is not a RectTransform. Callers then pass over the
// rectangle, since anchors are fractions of that parent's area.
RectTransform* parentRect(RectTransform* rt) {
    return rt ? dynamic_cast<RectTransform*>(rt->parent()) : nullptr;
}
}  // namespace

RectTransform* Slider::fillRect() const noexcept {
    return fillRect_.get();
}

RectTransform* Slider::handleRect() const noexcept {
    return handleRect_.get();
}

// std::clamp needs its low bound first, so the ends are sorted and a range such as 10..0 works
// too. Rounding comes after the clamp and sends halves away from zero: 2.5 in 0..10 becomes 3 with
// wholeNumbers.
float Slider::clampValue(float input) const {
    float v = std::clamp(input, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    if (wholeNumbers_) v = std::round(v);
    return v;
}

float Slider::value() const {
    return wholeNumbers_ ? std::round(value_) : value_;
}

// Ends closer than 1e-6 give 0, which avoids a division by zero. In a range that runs downwards
// both differences change sign: 7.5 in 10..0 gives -2.5 / -10 = 0.25.
float Slider::normalizedValue() const {
    if (std::fabs(maxValue_ - minValue_) < 1e-6f) return 0.0f;
    return std::clamp((value() - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

// 0.25 of the range 10..20 is 12.5. The fraction is not checked here; one outside 0..1 is brought
// back by the clamp in set().
void Slider::setNormalizedValue(float value) {
    setValue(minValue_ + (maxValue_ - minValue_) * value);
}

// With maxValue below minValue the tenth is negative, so adding a step still leads towards
// maxValue.
float Slider::stepSize() const {
    return wholeNumbers_ ? 1.0f : (maxValue_ - minValue_) * 0.1f;
}

// The value is stored before listeners run, so a listener that reads value() gets the new number,
// and one that writes the same number back stops at the equality check instead of recursing.
void Slider::set(float input, bool sendCallback) {
    const float next = clampValue(input);
    if (value_ == next) return;
    value_ = next;
    updateVisuals();
    if (sendCallback) onValueChanged.invoke(next);
}

void Slider::setFillRect(RectTransform* rect) {
    fillRect_ = rect;
    updateVisuals();
}

void Slider::setHandleRect(RectTransform* rect) {
    handleRect_ = rect;
    updateVisuals();
}

void Slider::setDirection(Direction direction) {
    direction_ = direction;
    updateVisuals();
}

// An end moved past the value takes the value along and notifies: 2 in 0..10 becomes 3 when the
// minimum becomes 3.
void Slider::setMinValue(float value) {
    minValue_ = value;
    set(value_, true);
    updateVisuals();
}

void Slider::setMaxValue(float value) {
    maxValue_ = value;
    set(value_, true);
    // The value can stay while its place on the bar moves: 5 in 0..10 sits at 0.5, but at 0.25
    // once the maximum is 20.
    updateVisuals();
}

// Switching this on rounds the stored value itself, 2.4 to 2, so switching it off again does not
// bring the fraction back.
void Slider::setWholeNumbers(bool value) {
    wholeNumbers_ = value;
    set(value_, true);
    updateVisuals();
}

// At a normalized value of 0.25 the fill spans 0..0.25 of its parent and the handle sits at 0.25;
// in a mirrored direction these become 0.75..1 and 0.75.
void Slider::updateVisuals() {
    if (isDestroyed()) return;
    const int a = axis();
    const float nv = normalizedValue();
    if (RectTransform* fill = fillRect_.get(); fill && parentRect(fill)) {
        Vector2 anchorMin = Vector2::zero;
        Vector2 anchorMax = Vector2::one;
        auto* fillImage = fill->gameObject()->getComponent<Image>();
        if (fillImage && fillImage->type() == Image::Type::Filled) {
            // A Filled image shows the value through its fill amount, so its anchors keep the full
            // 0..1; shrinking them as well would apply the value twice.
            fillImage->setFillAmount(nv);
        } else if (reverseValue()) {
            anchorMin[a] = 1.0f - nv;
        } else {
            anchorMax[a] = nv;
        }
        fill->setAnchorMin(anchorMin);
        fill->setAnchorMax(anchorMax);
    }
    if (RectTransform* handle = handleRect_.get(); handle && parentRect(handle)) {
        Vector2 anchorMin = Vector2::zero;
        Vector2 anchorMax = Vector2::one;
        anchorMin[a] = anchorMax[a] = reverseValue() ? 1.0f - nv : nv;
        handle->setAnchorMin(anchorMin);
        handle->setAnchorMax(anchorMax);
    }
}

bool Slider::mayDrag(const std::shared_ptr<PointerEventData>& eventData) const {
    return isActiveAndEnabled() && isInteractable() &&
           eventData->button == PointerEventData::InputButton::Left;
}

// The handle's parent is the track, or the fill's parent when the handle gives none. On a track
// 200 wide, a pointer 60 from the left edge with an offset_ of 10 gives (60 - 10) / 200 = 0.25,
// mirrored to 0.75.
void Slider::updateDrag(const std::shared_ptr<PointerEventData>& eventData) {
    RectTransform* clickRect = parentRect(handleRect_.get());
    if (!clickRect) clickRect = parentRect(fillRect_.get());
    if (!clickRect) return;
    const Rect r = clickRect->rect();
    const int a = axis();
    const float size = a == 0 ? r.width : r.height;
    // The negated comparison turns away NaN as well as zero and negative sizes.
    if (!(size > 0.0f)) return;
    Vector2 local;
    if (!RectTransformUtility::screenPointToLocalPointInRectangle(*clickRect, eventData->position, local))
        return;
    local = local - r.position() - offset_;
    const float v = std::clamp(local[a] / size, 0.0f, 1.0f);
    setNormalizedValue(reverseValue() ? 1.0f - v : v);
}

void Slider::OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) {
    if (!mayDrag(eventData)) return;
    Selectable::OnPointerDown(eventData);
    offset_ = Vector2::zero;
    RectTransform* handle = handleRect_.get();
    Vector2 local;
    if (handle && RectTransformUtility::rectangleContainsScreenPoint(*handle, eventData->position) &&
        RectTransformUtility::screenPointToLocalPointInRectangle(*handle, eventData->position, local)) {
        // Grabbing the handle keeps the point where it was grabbed under the pointer.
        offset_ = local - handle->rect().center();
    } else {
        // Off the handle the value jumps to the pointer, with offset_ left at zero for the drag
        // that follows.
        updateDrag(eventData);
    }
}

void Slider::OnDrag(const std::shared_ptr<PointerEventData>& eventData) {
    if (!mayDrag(eventData)) return;
    updateDrag(eventData);
}

// The input module's beginPress() sets useDragThreshold to true before it sends this event, so the
// false written here holds for the press.
void Slider::OnInitializePotentialDrag(const std::shared_ptr<PointerEventData>& eventData) {
    eventData->useDragThreshold = false;
}

// A move steps the value when it runs along the bar and no selectable lies that way; otherwise the
// base class gets it. In RightToLeft a left move adds a step, because the maximum is on the left.
void Slider::OnMove(const std::shared_ptr<AxisEventData>& eventData) {
    if (!isActiveAndEnabled() || !isInteractable()) {
        Selectable::OnMove(eventData);
        return;
    }
    const bool horizontal = axis() == 0;
    const float step = stepSize();
    switch (eventData->moveDir) {
        case MoveDirection::Left:
            if (horizontal && !findSelectableOnLeft())
                set(reverseValue() ? value() + step : value() - step, true);
            else
                Selectable::OnMove(eventData);
            break;
        case MoveDirection::Right:
            if (horizontal && !findSelectableOnRight())
                set(reverseValue() ? value() - step : value() + step, true);
            else
                Selectable::OnMove(eventData);
            break;
        case MoveDirection::Up:
            if (!horizontal && !findSelectableOnUp())
                set(reverseValue() ? value() - step : value() + step, true);
            else
                Selectable::OnMove(eventData);
            break;
        case MoveDirection::Down:
            if (!horizontal && !findSelectableOnDown())
                set(reverseValue() ? value() + step : value() - step, true);
            else
                Selectable::OnMove(eventData);
            break;
        case MoveDirection::None:
            break;
    }
}

// Brings the stored value into the range without raising onValueChanged, so enabling a slider does
// not look like a change to its listeners.
void Slider::onEnable() {
    Selectable::onEnable();
    set(value_, false);
    updateVisuals();
}

QELT_REFLECT(Slider) {
    cls.base<Selectable>();
    cls.component();
    cls.enumeration<Slider::Direction>("Direction", {{"LeftToRight", Slider::Direction::LeftToRight},
                                                     {"RightToLeft", Slider::Direction::RightToLeft},
                                                     {"BottomToTop", Slider::Direction::BottomToTop},
                                                     {"TopToBottom", Slider::Direction::TopToBottom}});
    cls.property("fillRect", &Slider::fillRect, &Slider::setFillRect);
    cls.property("handleRect", &Slider::handleRect, &Slider::setHandleRect);
    cls.property("direction", &Slider::direction, &Slider::setDirection);
    cls.property("minValue", &Slider::minValue, &Slider::setMinValue);
    cls.property("maxValue", &Slider::maxValue, &Slider::setMaxValue);
    cls.property("wholeNumbers", &Slider::wholeNumbers, &Slider::setWholeNumbers);
    cls.property("value", &Slider::value, &Slider::setValue);
    cls.property("normalizedValue", &Slider::normalizedValue, &Slider::setNormalizedValue);
    cls.field("onValueChanged", &Slider::onValueChanged);
    cls.method("SetValueWithoutNotify", &Slider::setValueWithoutNotify);
    cls.method("OnPointerDown", &Slider::OnPointerDown);
    cls.method("OnDrag", &Slider::OnDrag);
    cls.method("OnInitializePotentialDrag", &Slider::OnInitializePotentialDrag);
    cls.method("OnMove", &Slider::OnMove);
}

}  // namespace qelt
