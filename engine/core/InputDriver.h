#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"

namespace qelt {

// Key codes, numbered as the usual engine numbers them.
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Delete = 127,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    F1 = 282,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    Menu = 319,
    Mouse0 = 323,
    Mouse1,
    Mouse2,
    Mouse3,
    Mouse4,
    Mouse5,
    Mouse6,
};

struct InputEvent {
    enum class Kind : std::uint8_t {
        TouchBegin,
        TouchMove,
        TouchEnd,
        TouchCancel,
        MouseMove,
        MouseDown,
        MouseUp,
        Scroll,
        KeyDown,
        KeyUp,
        Text
    };
    Kind kind;
    int id = 0;          // finger id, mouse button or key code
    Vector2 position{};  // touch or mouse position, or scroll delta
    std::string text;
};

// Where input comes from: the executable's terminal or a test reports events here, from any
// thread; Input applies them at the start of each frame.
class InputDriver {
public:
    InputDriver() = default;
    InputDriver(const InputDriver&) = delete;
    InputDriver& operator=(const InputDriver&) = delete;

    void touchBegin(int fingerId, Vector2 position);
    void touchMove(int fingerId, Vector2 position);
    void touchEnd(int fingerId);
    void touchCancel(int fingerId);
    // Begin now and end at the following frame.
    void tap(int fingerId, Vector2 position);

    void mouseMove(Vector2 position);
    void mouseDown(int button);
    void mouseUp(int button);
    // Move, press and release (the release lands one frame after the press).
    void click(Vector2 position, int button = 0);
    void scroll(Vector2 delta);

    void keyDown(KeyCode key);
    void keyUp(KeyCode key);
    // Down now, up at the following frame.
    void keyPress(KeyCode key);
    void typeText(std::string text);

    // Takes every pending event, in order (Input, main thread).
    void takePending(std::vector<InputEvent>& out);

private:
    void push(InputEvent event);

    std::mutex mutex_;
    std::vector<InputEvent> pending_;
};

}  // namespace qelt
