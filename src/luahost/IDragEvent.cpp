/*
 * Turns each drag callback of the event system into a call of forward with an event name and a
 * flag index. The index must match the place of that event's flag in the array addListener builds:
 * 0 begin, 1 draging, 2 end.
 */
#include "src/luahost/IDragEvent.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void IDragEvent::addListener(Callback listener, bool begin, bool draging, bool end) {
    setListener(std::move(listener), {begin, draging, end});
}

void IDragEvent::OnBeginDrag(const std::shared_ptr<PointerEventData>& eventData) {
    // Static, so the string that forward takes by reference is built once and not at each event.
    static const std::string name = "OnBeginDrag";
    forward(0, name, eventData);
}

void IDragEvent::OnDrag(const std::shared_ptr<PointerEventData>& eventData) {
    static const std::string name = "OnDrag";
    forward(1, name, eventData);
}

void IDragEvent::OnEndDrag(const std::shared_ptr<PointerEventData>& eventData) {
    static const std::string name = "OnEndDrag";
    forward(2, name, eventData);
}

QELT_REFLECT(IDragEvent) {
    cls.base<Behaviour>();
    cls.field("callback", &IDragEvent::callback);
    // Registered with a getter alone; the flags change through addListener.
    cls.property("invoke", &IDragEvent::invokeFlags);
    cls.method("addListener", &IDragEvent::addListener);
    cls.method("clearListener", &IDragEvent::clearListener);
    cls.method("OnBeginDrag", &IDragEvent::OnBeginDrag);
    cls.method("OnDrag", &IDragEvent::OnDrag);
    cls.method("OnEndDrag", &IDragEvent::OnEndDrag);
}

}  // namespace qelt
