/*
 * Relays 3D trigger enter, stay and exit events to one script callable through the forwarder base,
 * which takes the callable and flags from addListener and a slot, name and collider from each
 * handler.
 */
#include "src/luahost/TriggerEvent3D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void TriggerEvent3D::addListener(Callback listener, bool enter, bool stay, bool exit) {
    setListener(std::move(listener), {enter, stay, exit});
}

void TriggerEvent3D::OnTriggerEnter(Collider* other) {
    // Static, so the string is built on the first event and reused by later ones.
    static const std::string name = "OnTriggerEnter";
    forward(0, name, other);
}

void TriggerEvent3D::OnTriggerStay(Collider* other) {
    static const std::string name = "OnTriggerStay";
    forward(1, name, other);
}

void TriggerEvent3D::OnTriggerExit(Collider* other) {
    static const std::string name = "OnTriggerExit";
    forward(2, name, other);
}

QELT_REFLECT(TriggerEvent3D) {
    // Behaviour is the only base named here, so the inherited callback, invokeFlags and
    // clearListener are registered along with the class's own methods.
    cls.base<Behaviour>();
    cls.field("callback", &TriggerEvent3D::callback);
    cls.property("invoke", &TriggerEvent3D::invokeFlags);
    cls.method("addListener", &TriggerEvent3D::addListener);
    cls.method("clearListener", &TriggerEvent3D::clearListener);
    cls.method("OnTriggerEnter", &TriggerEvent3D::OnTriggerEnter);
    cls.method("OnTriggerStay", &TriggerEvent3D::OnTriggerStay);
    cls.method("OnTriggerExit", &TriggerEvent3D::OnTriggerExit);
}

}  // namespace qelt
