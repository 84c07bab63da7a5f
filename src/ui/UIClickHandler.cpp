/*
 * Sorts clicks into single and double ones. The first click stores its time and, when both kinds
 * of callback are set, starts a coroutine that waits out the double-click window; a second click
 * inside the window reports the double click and raises a flag that makes the waiting coroutine
 * stay silent. The stored time, the gap and the flags are shared by both paths and are cleared for
 * the next sequence.
 */
#include "src/ui/UIClickHandler.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "src/ui/UIHostHooks.h"

namespace qelt {

namespace {
bool approximatelyZero(float v) {
    return std::fabs(v) < 1e-6f;
}
}  // namespace

UIClickHandler* UIClickHandler::Get(GameObject* go, const char* sound) {
    auto* handler = go->getComponent<UIClickHandler>();
    if (!handler) handler = go->addComponent<UIClickHandler>();
    if (sound) handler->Sound = sound;
    return handler;
}

void UIClickHandler::AddClickEvent(PointerAction::Function action) {
    onPointerClick.addListener(std::move(action));
}

void UIClickHandler::RemoveClickEvent(const PointerAction::Function& action) {
    if (onPointerClick.empty()) return;
    onPointerClick.removeListener(action);
}

void UIClickHandler::RemoveAllHandler() {
    onPointerClick.removeAllListeners();
    onDoublePointerClick.removeAllListeners();
    destroy(this);
}

void UIClickHandler::OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) {
    const float clickTime = eventData->clickTime;
    // Zero stands for "no earlier click", so this click opens a new sequence.
    if (approximatelyZero(_lastClickTime)) {
        _isClick = false;
        _lastClickTime = clickTime;
    } else {
        _fixTime = clickTime - _lastClickTime;
    }
    // The gap is 0 on a first click, hence the lower bound. Clicks at 10.0 and 10.125 give 0.125,
    // below 0.25, and count as double.
    if (!onDoublePointerClick.empty() && _fixTime > 0.0f && _fixTime < DoubleClickTime) {
        if (_isClick) return;
        onDoublePointerClick.invoke(eventData);
        _isDoubleClick = true;
        _lastClickTime = 0.0f;
        _fixTime = 0.0f;
        return;
    }
    if (onPointerClick.empty()) return;
    if (!onDoublePointerClick.empty())
        startCoroutine(ClickHandler(eventData));
    else
        ClickCallback(eventData);
}

void UIClickHandler::OnPointerDown(const std::shared_ptr<PointerEventData>&) {}

// The event is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the wait.
Routine UIClickHandler::ClickHandler(std::shared_ptr<PointerEventData> eventData) {
    co_await WaitForSeconds(DoubleClickTime);
    if (!_isDoubleClick) ClickCallback(eventData);
    // Lowered only after the check above, so one double click silences the single click that was
    // waiting.
    _isDoubleClick = false;
    _isClick = true;
    _lastClickTime = 0.0f;
    _fixTime = 0.0f;
}

void UIClickHandler::ClickCallback(const std::shared_ptr<PointerEventData>& eventData) {
    UIHostHooks::playClickSound(Sound, gameObject()->name());
    onPointerClick.invoke(eventData);
}

QELT_REFLECT(UIClickHandler) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("onPointerClick", &UIClickHandler::onPointerClick);
    cls.field("onDoublePointerClick", &UIClickHandler::onDoublePointerClick);
    cls.field("Sound", &UIClickHandler::Sound);
    // Registered in two forms because a default argument is not part of a function's type.
    cls.staticMethod("Get", [](GameObject* go) { return UIClickHandler::Get(go); });
    cls.staticMethod("Get", [](GameObject* go, const char* sound) { return UIClickHandler::Get(go, sound); });
    cls.method("AddClickEvent", &UIClickHandler::AddClickEvent);
    cls.method("RemoveClickEvent", &UIClickHandler::RemoveClickEvent);
    cls.method("RemoveAllHandler", &UIClickHandler::RemoveAllHandler);
    cls.method("OnPointerClick", &UIClickHandler::OnPointerClick);
    cls.method("OnPointerDown", &UIClickHandler::OnPointerDown);
}

}  // namespace qelt
