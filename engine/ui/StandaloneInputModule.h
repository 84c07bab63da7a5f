#pragma once

#include "engine/ui/PointerInputModule.h"

namespace qelt {

// The input module for touch screens, mouse and keyboard: touches (or, without touches, the
// mouse buttons) become enter, exit, down, up, click, drag, drop and scroll events; the arrow
// keys, Return and Escape become move, submit and cancel events for the selected object.
class StandaloneInputModule final : public PointerInputModule {
    QELT_OBJECT(StandaloneInputModule)
public:
    StandaloneInputModule() = default;

    // Moves per second while an arrow key is held, after the first repeat delay.
    float inputActionsPerSecond() const noexcept { return actionsPerSecond_; }
    void setInputActionsPerSecond(float value) noexcept { actionsPerSecond_ = value; }
    float repeatDelay() const noexcept { return repeatDelay_; }
    void setRepeatDelay(float seconds) noexcept { repeatDelay_ = seconds; }
    bool forceModuleActive() const noexcept { return forceActive_; }
    void setForceModuleActive(bool value) noexcept { forceActive_ = value; }

    void process() override;
    bool shouldActivateModule() const override;
    void activateModule() override;
    void deactivateModule() override;
    void updateModule() override;

private:
    bool processTouchEvents();
    void processTouchPress(const std::shared_ptr<PointerEventData>& data, bool pressed, bool released);
    void beginPress(const std::shared_ptr<PointerEventData>& data, GameObject* currentOverGo,
                    bool enterFirst);
    void endPress(const std::shared_ptr<PointerEventData>& data, GameObject* currentOverGo);
    void processMouseEvent();
    void processMousePress(const ButtonState& button);
    bool sendUpdateEventToSelectedObject();
    bool sendMoveEventToSelectedObject();
    bool sendSubmitEventToSelectedObject();
    Vector2 rawMoveVector() const;
    float unscaledTime() const;

    float actionsPerSecond_ = 10.0f;
    float repeatDelay_ = 0.5f;
    bool forceActive_ = false;
    int consecutiveMoves_ = 0;
    double prevActionTime_ = 0.0;
    Vector2 lastMoveVector_{};
    Vector2 lastMousePosition_{};
    Vector2 mousePosition_{};
};

}  // namespace qelt
