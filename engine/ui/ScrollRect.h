#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIEvent.h"

namespace qelt {

class RectTransform;
class Scrollbar;

// A view onto a larger content that the finger drags: the content follows the drag, keeps
// moving after release and slows down (inertia), and springs back when dragged past its edges
// (elastic) or stops at them (clamped). Scroll bars show and set the position. Runs on real
// time, so a paused game still scrolls.
class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
    QELT_OBJECT(ScrollRect)
public:
    enum class MovementType : int { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    using ScrollRectEvent = UIEvent<Vector2>;

    ScrollRect() = default;

    RectTransform* content() const noexcept;
    void setContent(RectTransform* rect);
    // The visible area; this element's own rectangle when none is set.
    RectTransform* viewport() const noexcept;
    void setViewport(RectTransform* rect);
    RectTransform* viewRect() const;
    Scrollbar* horizontalScrollbar() const noexcept;
    void setHorizontalScrollbar(Scrollbar* bar);
    Scrollbar* verticalScrollbar() const noexcept;
    void setVerticalScrollbar(Scrollbar* bar);

    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1.0f;

    Vector2 velocity() const noexcept { return velocity_; }
    void setVelocity(const Vector2& v) noexcept { velocity_ = v; }
    bool isDragging() const noexcept { return dragging_; }

    Vector2 normalizedPosition();
    void setNormalizedPosition(const Vector2& value);
    float horizontalNormalizedPosition();
    void setHorizontalNormalizedPosition(float value) { setNormalizedPositionOnAxis(value, 0); }
    float verticalNormalizedPosition();
    void setVerticalNormalizedPosition(float value) { setNormalizedPositionOnAxis(value, 1); }
    void stopMovement() noexcept { velocity_ = Vector2::zero; }

    ScrollRectEvent onValueChanged;

    void OnInitializePotentialDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) override;
    void OnScroll(const std::shared_ptr<PointerEventData>& eventData) override;

protected:
    void lateUpdate() override;
    void onEnable() override;

private:
    void updateBounds();
    Vector2 calculateOffset(const Vector2& delta) const;
    void setContentAnchoredPosition(const Vector2& position);
    void setNormalizedPositionOnAxis(float value, int axis);
    void updateScrollbars();
    void updatePrevData();

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    Ref<Scrollbar> horizontalScrollbar_;
    Ref<Scrollbar> verticalScrollbar_;
    Vector2 velocity_{};
    Vector2 pointerStartLocalCursor_{};
    Vector2 contentStartPosition_{};
    Vector2 prevPosition_{};
    Rect viewBounds_{};
    Rect contentBounds_{};
    Rect prevViewBounds_{};
    Rect prevContentBounds_{};
    bool dragging_ = false;
    bool scrolling_ = false;
    bool updatingScrollbars_ = false;
};

}  // namespace qelt
