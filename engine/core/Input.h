#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/InputDriver.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
enum class TouchType : int { Direct = 0, Indirect = 1, Stylus = 2 };

struct Touch {
    int fingerId = 0;
    Vector2 position{};
    Vector2 rawPosition{};
    Vector2 deltaPosition{};
    float deltaTime = 0.0f;
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
    TouchType type = TouchType::Direct;
    float pressure = 1.0f;
};

// Pointer and key state of the current frame, as fed by the InputDriver. Events the driver
// reports are applied at the start of the next frame; a press and a release of the same
// button (or a begin and an end of the same finger) never fall into one frame, so every
// "down" and "up" is visible for one frame. Touches also drive mouse button 0 and the mouse
// position while simulateMouseWithTouches is on (the default).
class Input {
public:
    static constexpr int kMouseButtons = 7;

    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    static Input& current();

    InputDriver& driver() noexcept { return driver_; }

    int touchCount() const noexcept { return static_cast<int>(touches_.size()); }
    // Throws std::out_of_range for an index outside 0..touchCount()-1.
    Touch getTouch(int index) const;
    const std::vector<Touch>& touches() const noexcept { return touches_; }
    bool touchSupported() const noexcept { return touchSupported_; }
    void setTouchSupported(bool value) noexcept { touchSupported_ = value; }
    bool multiTouchEnabled() const noexcept { return multiTouchEnabled_; }
    void setMultiTouchEnabled(bool value) noexcept { multiTouchEnabled_ = value; }
    bool simulateMouseWithTouches() const noexcept { return simulateMouse_; }
    void setSimulateMouseWithTouches(bool value) noexcept { simulateMouse_ = value; }
    bool mousePresent() const noexcept { return mousePresent_; }
    void setMousePresent(bool value) noexcept { mousePresent_ = value; }

    Vector3 mousePosition() const noexcept { return mousePosition_; }
    Vector2 mouseScrollDelta() const noexcept { return scrollDelta_; }
    // Buttons 0 (left/touch), 1 (right), 2 (middle); false outside 0..6.
    bool getMouseButton(int button) const noexcept;
    bool getMouseButtonDown(int button) const noexcept;
    bool getMouseButtonUp(int button) const noexcept;

    bool anyKey() const noexcept;
    bool anyKeyDown() const noexcept;
    bool getKey(KeyCode key) const noexcept;
    bool getKeyDown(KeyCode key) const noexcept;
    bool getKeyUp(KeyCode key) const noexcept;
    // Text typed during this frame.
    const std::string& inputString() const noexcept { return inputString_; }

private:
    friend class FrameLoop;

    struct KeyState {
        KeyCode key;
        bool held;
        bool down;
        bool up;
    };

    // Applies the driver's pending events (frame loop, main thread).
    void beginFrame(float deltaTime);
    KeyState* keyState(KeyCode key);
    const KeyState* keyState(KeyCode key) const;
    void setButton(int button, bool pressed);
    bool applyEvent(const InputEvent& event);
    bool claim(std::int64_t channel);
    int activeTouches() const;

    InputDriver driver_;
    std::vector<InputEvent> pending_;
    std::vector<std::int64_t> channels_;
    std::vector<Touch> touches_;
    std::vector<KeyState> keys_;
    std::array<bool, kMouseButtons> buttonHeld_{};
    std::array<bool, kMouseButtons> buttonDown_{};
    std::array<bool, kMouseButtons> buttonUp_{};
    Vector3 mousePosition_{};
    Vector2 scrollDelta_{};
    std::string inputString_;
    bool touchSupported_ = true;
    bool multiTouchEnabled_ = true;
    bool simulateMouse_ = true;
    bool mousePresent_ = true;
};

}  // namespace qelt
