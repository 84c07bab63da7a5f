/*
 * Declares a bar whose handle is laid out from a value, a size and a direction. The setters clamp
 * value and size to 0..1 and lay the handle out again, so the fields must not be written around
 * them. Only a change of value raises the event.
 */
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class RectTransform;

// A bar whose handle shows which part of a longer content is in view: value 0..1 places the
// handle, size 0..1 is the handle's share of the bar. Dragging the handle (or pressing the bar)
// sets the value.
class Scrollbar final : public Selectable,
                        public IBeginDragHandler,
                        public IDragHandler,
                        public IInitializePotentialDragHandler {
    QELT_OBJECT(Scrollbar)
public:
    // Each direction boils down to two answers, given by axis() and reverse(); the layout and drag
    // code use nothing else.
    enum class Direction : int { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    using ScrollEvent = UIEvent<float>;

    Scrollbar() = default;

    RectTransform* handleRect() const noexcept;
    void setHandleRect(RectTransform* rect);
    Direction direction() const noexcept { return direction_; }
    // The value keeps its number while the handle moves to the matching place in the new
    // direction, without an event.
    void setDirection(Direction d) {
        direction_ = d;
        updateVisuals();
    }
    float value() const noexcept { return value_; }
    void setValue(float value) { set(value, true); }
    void setValueWithoutNotify(float value) { set(value, false); }
    float size() const noexcept { return size_; }
    void setSize(float value);
    // 0 stands for x and 1 for y, the same numbering ScrollRect uses for its normalized positions.
    int axis() const noexcept {
        return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1;
    }

    ScrollEvent onValueChanged;

    void OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnInitializePotentialDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;

private:
    void set(float value, bool notify);
    void updateVisuals();
    void updateDrag(const Vector2& screenPoint);
    // In these directions value 0 puts the handle at the right or top end, where the anchors are
    // highest.
    bool reverse() const noexcept {
        return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom;
    }

    // May be empty: the layout and drag code then do nothing, while the value can still be set and
    // notified.
    Ref<RectTransform> handleRect_;
    Direction direction_ = Direction::LeftToRight;
    float value_ = 0.0f;
    float size_ = 0.2f;
};

}  // namespace qelt
