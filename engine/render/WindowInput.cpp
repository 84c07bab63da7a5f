/*
 * Translates SDL events into calls on the engine's input driver. pump() drains the queue through
 * handle(), which sorts each event by type, converts its position with the stored window and
 * screen sizes, and maps key and button codes with the helpers above it. The sizes start at 1 x 1,
 * so setSizes() has to be called before mouse or touch positions mean anything; later window
 * resizes update the window's part by themselves.
 */
#include "engine/render/WindowInput.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/InputDriver.h"

namespace qelt {

namespace {

// SDL's key codes of printable keys are their ASCII codes, as the engine's are.
KeyCode keyOf(SDL_Keycode key) {
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9) || key == SDLK_SPACE ||
        key == SDLK_RETURN || key == SDLK_ESCAPE || key == SDLK_BACKSPACE || key == SDLK_TAB ||
        key == SDLK_DELETE)
        return static_cast<KeyCode>(key);
    // Both sides number F1 to F12 in one run, so the offset carries over: SDLK_F3 is 2 past
    // SDLK_F1 and becomes F1 + 2.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
    // SDL builds the codes of these keys from scancodes rather than characters, so they need a
    // table. Keys not listed become None, which handle() ignores.
    switch (key) {
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_MENU:
            return KeyCode::Menu;
        default:
            return KeyCode::None;
    }
}

// SDL numbers buttons left 1, middle 2, right 3; the engine left 0, right 1, middle 2.
int buttonOf(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            // Further buttons only shift down by one: SDL's first extra button, 4, becomes 3.
            return button - 1;
    }
}

}  // namespace

// The window sizes are divisors in handle(), so the lower bound of 1 also prevents a division by
// zero, for instance when a window reports no height.
void WindowInput::setSizes(int windowWidth, int windowHeight, int screenWidth, int screenHeight) {
    windowWidth_ = std::max(1, windowWidth);
    windowHeight_ = std::max(1, windowHeight);
    screenWidth_ = std::max(1, screenWidth);
    screenHeight_ = std::max(1, screenHeight);
}

bool WindowInput::handle(const SDL_Event& event) {
    // Scales and turns y over. With an 800 x 600 window showing a 1600 x 1200 screen, pixel (200,
    // 150) becomes (400, 900).
    const auto fromWindow = [this](int x, int y) {
        return Vector2(
            static_cast<float>(x) * static_cast<float>(screenWidth_) / static_cast<float>(windowWidth_),
            static_cast<float>(windowHeight_ - y) * static_cast<float>(screenHeight_) /
                static_cast<float>(windowHeight_));
    };
    // Touches arrive normalised to the window.
    const auto fromTouch = [this](float x, float y) {
        // Only the screen size matters here: on a 1600 x 1200 screen, touch (0.25, 0.25) becomes
        // (400, 900).
        return Vector2(x * static_cast<float>(screenWidth_), (1.0f - y) * static_cast<float>(screenHeight_));
    };
    switch (event.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            // data1 and data2 are the window's new width and height. The screen picture keeps its
            // size, so only the scale between the two changes.
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                setSizes(event.window.data1, event.window.data2, screenWidth_, screenHeight_);
            break;
        // SDL repeats touches as mouse events; the engine makes its own mouse from touches.
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID)
                driver_.mouseMove(fromWindow(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            // The position is sent before the button, so that the driver handles the press or
            // release where it happened, even if no motion event came first.
            driver_.mouseMove(fromWindow(event.button.x, event.button.y));
            if (event.type == SDL_MOUSEBUTTONDOWN)
                driver_.mouseDown(buttonOf(event.button.button));
            else
                driver_.mouseUp(buttonOf(event.button.button));
            break;
        case SDL_MOUSEWHEEL:
            // Wheel steps are passed on as they come, without the scaling used for positions.
            if (event.wheel.which != SDL_TOUCH_MOUSEID)
                driver_.scroll(Vector2(static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y)));
            break;
        case SDL_FINGERDOWN:
            driver_.touchBegin(static_cast<int>(event.tfinger.fingerId),
                               fromTouch(event.tfinger.x, event.tfinger.y));
            break;
        case SDL_FINGERMOTION:
            driver_.touchMove(static_cast<int>(event.tfinger.fingerId),
                              fromTouch(event.tfinger.x, event.tfinger.y));
            break;
        case SDL_FINGERUP:
            // Lifting a finger reports only its id, no position.
            driver_.touchEnd(static_cast<int>(event.tfinger.fingerId));
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Held keys repeat as further downs; the engine's key stays down until released.
            if (event.key.repeat != 0) break;
            const KeyCode key = keyOf(event.key.keysym.sym);
            if (key == KeyCode::None) break;
            if (event.type == SDL_KEYDOWN)
                driver_.keyDown(key);
            else
                driver_.keyUp(key);
            break;
        }
        // Text arrives apart from the key events, already composed by the keyboard layout or input
        // method, so it is not derived from key codes.
        case SDL_TEXTINPUT:
            driver_.typeText(event.text.text);
            break;
        default:
            break;
    }
    return true;
}

bool WindowInput::pump() {
    SDL_Event event;
    bool open = true;
    // A request to close does not stop the loop: the remaining events still reach the driver, and
    // the result stays false.
    while (SDL_PollEvent(&event) != 0)
        if (!handle(event)) open = false;
    return open;
}

}  // namespace qelt
