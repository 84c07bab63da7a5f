/*
 * Turns each pointer callback of the event system into a call of forward, which drops the event or
 * passes it to the stored callback. The number given to forward is the event's place in the array
 * built by addListener, so the two must change together.
 */
#include "src/luahost/IPointerEvent.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// With down and exit true and the rest false, the array is {true, false, false, false, true}:
// OnPointerUp asks for flag 1 and stops, while OnPointerExit asks for flag 4 and reaches the
// callback.
void IPointerEvent::addListener(Callback listener, bool down, bool up, bool click, bool enter, bool exit) {
    setListener(std::move(listener), {down, up, click, enter, exit});
}

void IPointerEvent::OnPointerDown(const std::shared_ptr<PointerEventData>& eventData) {
    static const std::string name = "OnPointerDown";
    forward(0, name, eventData);
}

void IPointerEvent::OnPointerUp(const std::shared_ptr<PointerEventData>& eventData) {
    static const std::string name = "OnPointerUp";
    forward(1, name, eventData);
}

void IPointerEvent::OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) {
    static const std::string name = "OnPointerClick";
    forward(2, name, eventData);
}

void IPointerEvent::OnPointerEnter(const std::shared_ptr<PointerEventData>& eventData) {
    static const std::string name = "OnPointerEnter";
    forward(3, name, eventData);
}

void IPointerEvent::OnPointerExit(const std::shared_ptr<PointerEventData>& eventData) {
    static const std::string name = "OnPointerExit";
    forward(4, name, eventData);
}

QELT_REFLECT(IPointerEvent) {
    cls.base<Behaviour>();
    cls.field("callback", &IPointerEvent::callback);
    cls.property("invoke", &IPointerEvent::invokeFlags);
    cls.method("addListener", &IPointerEvent::addListener);
    cls.method("clearListener", &IPointerEvent::clearListener);
    // Script calls to these methods pass the same flag and quit checks as real events.
    cls.method("OnPointerDown", &IPointerEvent::OnPointerDown);
    cls.method("OnPointerUp", &IPointerEvent::OnPointerUp);
    cls.method("OnPointerClick", &IPointerEvent::OnPointerClick);
    cls.method("OnPointerEnter", &IPointerEvent::OnPointerEnter);
    cls.method("OnPointerExit", &IPointerEvent::OnPointerExit);
}

}  // namespace qelt
