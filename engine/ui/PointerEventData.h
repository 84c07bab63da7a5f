#pragma once

#include <string>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/ui/BaseEventData.h"
#include "engine/ui/RaycastResult.h"

namespace qelt {

// The state of one pointer (finger or mouse button) as the input module tracks it from press to
// release, handed to every pointer event handler.
class PointerEventData : public BaseEventData {
public:
    enum class InputButton : int { Left = 0, Right = 1, Middle = 2 };
    enum class FramePressState : int { Pressed = 0, Released = 1, PressedAndReleased = 2, NotChanged = 3 };

    explicit PointerEventData(EventSystem* eventSystem = nullptr) : BaseEventData(eventSystem) {}

    Ref<GameObject> pointerEnter;
    // The object that received the press, as the click will compare it.
    GameObject* pointerPress() const noexcept;
    void setPointerPress(GameObject* pressed);
    GameObject* lastPress() const noexcept;
    Ref<GameObject> rawPointerPress;
    Ref<GameObject> pointerDrag;
    Ref<GameObject> pointerClick;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<GameObject>> hovered;
    bool eligibleForClick = false;
    int pointerId = -1;
    Vector2 position{};
    Vector2 delta{};
    Vector2 pressPosition{};
    // Unscaled time of the last press, in seconds.
    float clickTime = 0.0f;
    // Presses on the same object less than 0.3 s apart count up.
    int clickCount = 0;
    Vector2 scrollDelta{};
    bool useDragThreshold = true;
    bool dragging = false;
    InputButton button = InputButton::Left;

    bool isPointerMoving() const noexcept { return delta.sqrMagnitude() > 0.0f; }
    bool isScrolling() const noexcept { return scrollDelta.sqrMagnitude() > 0.0f; }

    std::string toString() const;

private:
    Ref<GameObject> pointerPress_;
    Ref<GameObject> lastPress_;
};

}  // namespace qelt
