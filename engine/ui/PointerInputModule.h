#pragma once

#include <map>
#include <memory>

#include "engine/ui/BaseInputModule.h"
#include "engine/ui/PointerEventData.h"

namespace qelt {

struct Touch;

// The pointer bookkeeping shared by input modules: one event record per finger or mouse
// button, kept from press to release, with the hits under it and its press, drag and hover state.
class PointerInputModule : public BaseInputModule {
    QELT_OBJECT(PointerInputModule)
public:
    static constexpr int kMouseLeftId = -1;
    static constexpr int kMouseRightId = -2;
    static constexpr int kMouseMiddleId = -3;
    static constexpr int kFakeTouchesId = -4;

    struct ButtonState {
        PointerEventData::InputButton button = PointerEventData::InputButton::Left;
        std::shared_ptr<PointerEventData> data;
        PointerEventData::FramePressState state = PointerEventData::FramePressState::NotChanged;

        bool pressedThisFrame() const noexcept {
            return state == PointerEventData::FramePressState::Pressed ||
                   state == PointerEventData::FramePressState::PressedAndReleased;
        }
        bool releasedThisFrame() const noexcept {
            return state == PointerEventData::FramePressState::Released ||
                   state == PointerEventData::FramePressState::PressedAndReleased;
        }
    };
    struct MouseState {
        ButtonState left{PointerEventData::InputButton::Left};
        ButtonState right{PointerEventData::InputButton::Right};
        ButtonState middle{PointerEventData::InputButton::Middle};
        bool anyPressesThisFrame() const noexcept {
            return left.pressedThisFrame() || right.pressedThisFrame() || middle.pressedThisFrame();
        }
    };

    bool isPointerOverGameObject(int pointerId) const override;
    // The record of a pointer, or null when it is not being tracked.
    std::shared_ptr<PointerEventData> lastPointerEventData(int id) const;

protected:
    PointerInputModule() = default;

    // Returns true when the record was created now.
    bool getPointerData(int id, std::shared_ptr<PointerEventData>& data, bool create);
    void removePointerData(const std::shared_ptr<PointerEventData>& data);
    std::shared_ptr<PointerEventData> getTouchPointerEventData(const Touch& touch, bool& pressed,
                                                               bool& released);
    const MouseState& getMousePointerEventData();

    void processMove(const std::shared_ptr<PointerEventData>& data);
    void processDrag(const std::shared_ptr<PointerEventData>& data);
    void clearSelection();
    void deselectIfSelectionChanged(GameObject* currentOverGo,
                                    const std::shared_ptr<BaseEventData>& pointerEvent);
    static bool shouldStartDrag(const Vector2& pressPos, const Vector2& currentPos, float threshold,
                                bool useDragThreshold);
    static PointerEventData::FramePressState stateForMouseButton(const Input& input, int button);

    std::map<int, std::shared_ptr<PointerEventData>> pointerData_;

private:
    MouseState mouseState_;
};

}  // namespace qelt
