/*
 * Collects input reports as events in a mutex-guarded list that Input empties once per frame
 * through takePending. Callers only append; nothing here checks ids or tracks state, and spreading
 * a press and its release over two frames is left to Input.
 */
#include "engine/core/InputDriver.h"

namespace qelt {

void InputDriver::push(InputEvent event) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(event));
}

void InputDriver::touchBegin(int fingerId, Vector2 position) {
    push({InputEvent::Kind::TouchBegin, fingerId, position, {}});
}
void InputDriver::touchMove(int fingerId, Vector2 position) {
    push({InputEvent::Kind::TouchMove, fingerId, position, {}});
}
void InputDriver::touchEnd(int fingerId) {
    push({InputEvent::Kind::TouchEnd, fingerId, {}, {}});
}
void InputDriver::touchCancel(int fingerId) {
    push({InputEvent::Kind::TouchCancel, fingerId, {}, {}});
}

// Both events are queued at once, each under its own lock, so another thread's event may land
// between them.
void InputDriver::tap(int fingerId, Vector2 position) {
    touchBegin(fingerId, position);
    touchEnd(fingerId);
}

void InputDriver::mouseMove(Vector2 position) {
    push({InputEvent::Kind::MouseMove, 0, position, {}});
}
void InputDriver::mouseDown(int button) {
    push({InputEvent::Kind::MouseDown, button, {}, {}});
}
void InputDriver::mouseUp(int button) {
    push({InputEvent::Kind::MouseUp, button, {}, {}});
}

void InputDriver::click(Vector2 position, int button) {
    // The move goes first so that the position is already updated when the press is applied.
    mouseMove(position);
    mouseDown(button);
    mouseUp(button);
}

void InputDriver::scroll(Vector2 delta) {
    push({InputEvent::Kind::Scroll, 0, delta, {}});
}
void InputDriver::keyDown(KeyCode key) {
    push({InputEvent::Kind::KeyDown, static_cast<int>(key), {}, {}});
}
void InputDriver::keyUp(KeyCode key) {
    push({InputEvent::Kind::KeyUp, static_cast<int>(key), {}, {}});
}

void InputDriver::keyPress(KeyCode key) {
    keyDown(key);
    keyUp(key);
}

void InputDriver::typeText(std::string text) {
    push({InputEvent::Kind::Text, 0, {}, std::move(text)});
}

// Appends to out without clearing it, because the caller may still hold older events there that
// must stay in front.
void InputDriver::takePending(std::vector<InputEvent>& out) {
    std::lock_guard lock(mutex_);
    for (auto& e : pending_) out.push_back(std::move(e));
    pending_.clear();
}

}  // namespace qelt
