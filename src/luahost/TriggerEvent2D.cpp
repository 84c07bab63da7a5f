/*
 * Turns the three 2D trigger callbacks into calls on one stored script callable. addListener
 * stores the callable with its flags, and each handler passes a slot number, its own event name
 * and the other collider to the shared forward.
 */
#include "src/luahost/TriggerEvent2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void TriggerEvent2D::addListener(Callback listener, bool enter, bool stay, bool exit) {
    // The list order fixes the slots the handlers pass to forward: 0 enter, 1 stay, 2 exit.
    // Reordering one side alone would pair events with the wrong flags.
    setListener(std::move(listener), {enter, stay, exit});
}

void TriggerEvent2D::OnTriggerEnter2D(Collider2D* other) {
    static const std::string name = "OnTriggerEnter2D";
    forward(0, name, other);
}

void TriggerEvent2D::OnTriggerStay2D(Collider2D* other) {
    static const std::string name = "OnTriggerStay2D";
    forward(1, name, other);
}

void TriggerEvent2D::OnTriggerExit2D(Collider2D* other) {
    static const std::string name = "OnTriggerExit2D";
    forward(2, name, other);
}

QELT_REFLECT(TriggerEvent2D) {
    cls.base<Behaviour>();
    cls.field("callback", &TriggerEvent2D::callback);
    cls.property("invoke", &TriggerEvent2D::invokeFlags);
    cls.method("addListener", &TriggerEvent2D::addListener);
    cls.method("clearListener", &TriggerEvent2D::clearListener);
    cls.method("OnTriggerEnter2D", &TriggerEvent2D::OnTriggerEnter2D);
    cls.method("OnTriggerStay2D", &TriggerEvent2D::OnTriggerStay2D);
    cls.method("OnTriggerExit2D", &TriggerEvent2D::OnTriggerExit2D);
}

}  // namespace qelt
