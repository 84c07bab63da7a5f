/*
 * Declares a slider as a selectable that also takes drags, with its value setters meeting in one
 * private set(). The number in value_ is the state; the anchors of the fill and the handle are
 * derived from it and can be redrawn at any time.
 */
#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class RectTransform;

// A selectable bar whose value runs from minValue to maxValue: the fill rectangle grows with
// it and the handle rides at its end; pressing or dragging on the bar sets the value.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
    QELT_OBJECT(Slider)
public:
    // Reads from the end where minValue lies to the end where maxValue lies.
    enum class Direction : int { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    using SliderEvent = UIEvent<float>;

    Slider() = default;

    RectTransform* fillRect() const noexcept;
    void setFillRect(RectTransform* rect);
    RectTransform* handleRect() const noexcept;
    void setHandleRect(RectTransform* rect);
    Direction direction() const noexcept { return direction_; }
    void setDirection(Direction direction);
    float minValue() const noexcept { return minValue_; }
    void setMinValue(float value);
    float maxValue() const noexcept { return maxValue_; }
    void setMaxValue(float value);
    bool wholeNumbers() const noexcept { return wholeNumbers_; }
    void setWholeNumbers(bool value);
    // Clamped to minValue..maxValue (and rounded with wholeNumbers); a change raises onValueChanged.
    float value() const;
    void setValue(float value) { set(value, true); }
    void setValueWithoutNotify(float value) { set(value, false); }
    float normalizedValue() const;
    void setNormalizedValue(float value);

    SliderEvent onValueChanged;

    void OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnInitializePotentialDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnMove(const std::shared_ptr<AxisEventData>& eventData) override;

protected:
    void onEnable() override;
    void onRectTransformDimensionsChange() override { updateVisuals(); }

private:
    // Index into a Vector2: 0 is x, 1 is y.
    int axis() const noexcept {
        return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1;
    }
    // Anchors count from the left and the bottom, so directions that start at the right or the top
    // use 1 - v.
    bool reverseValue() const noexcept {
        return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom;
    }
    float clampValue(float input) const;
    float stepSize() const;
    void set(float input, bool sendCallback);
    void updateVisuals();
    void updateDrag(const std::shared_ptr<PointerEventData>& eventData);
    bool mayDrag(const std::shared_ptr<PointerEventData>& eventData) const;

    // Either rectangle may be null: drawing skips it, and dragging can use the other one's parent.
    Ref<RectTransform> fillRect_;
    Ref<RectTransform> handleRect_;
    Direction direction_ = Direction::LeftToRight;
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    // Written by set(), after clamping and rounding.
    float value_ = 0.0f;
    bool wholeNumbers_ = false;
    // Where the handle was grabbed, relative to its centre; zero after a press elsewhere.
    // updateDrag() subtracts it.
    Vector2 offset_{};
};

}  // namespace qelt
