/*
 * Turns a held press into an event: the press starts a coroutine that waits HoldTime and then
 * invokes onLongPressClick, while the release stops it. Get puts the handler on an element or
 * reuses the one there; RemoveAllHandler drops the listeners and the component together.
 */
#include "src/ui/LongPressHandler.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

LongPressHandler* LongPressHandler::Get(GameObject* go, const char* sound) {
    auto* handler = go->getComponent<LongPressHandler>();
    if (!handler) handler = go->addComponent<LongPressHandler>();
    // Overwritten on each call, so Get(go) without a sound resets the Sound of a handler that
    // already exists.
    handler->Sound = sound ? sound : "";
    return handler;
}

void LongPressHandler::RemoveAllHandler() {
    onLongPressClick.removeAllListeners();
    destroy(this);
}

void LongPressHandler::OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) {
    _isUp = false;
    startCoroutine(WaitLongPress(eventData));
}

void LongPressHandler::OnPointerUp(const std::shared_ptr<PointerEventData>&) {
    _isUp = true;
    stopAllCoroutines();
}

// The pointer is taken by value so that the coroutine frame keeps the event data alive across the
// wait.
Routine LongPressHandler::WaitLongPress(std::shared_ptr<PointerEventData> eventData) {
    co_await WaitForSeconds(HoldTime);
    if (!_isUp && !onLongPressClick.empty()) onLongPressClick.invoke(eventData);
}

QELT_REFLECT(LongPressHandler) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("onLongPressClick", &LongPressHandler::onLongPressClick);
    cls.field("Sound", &LongPressHandler::Sound);
    cls.staticMethod("Get", [](GameObject* go) { return LongPressHandler::Get(go); });
    cls.staticMethod("Get",
                     [](GameObject* go, const char* sound) { return LongPressHandler::Get(go, sound); });
    cls.method("IsEmpty", &LongPressHandler::IsEmpty);
    cls.method("RemoveAllHandler", &LongPressHandler::RemoveAllHandler);
    cls.method("OnPointerDown", &LongPressHandler::OnPointerDown);
    cls.method("OnPointerUp", &LongPressHandler::OnPointerUp);
}

}  // namespace qelt
