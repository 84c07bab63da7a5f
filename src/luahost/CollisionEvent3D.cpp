/*
 * Does for 3D contacts what a script listener needs: addListener stores one callable with three
 * flags, and the handlers hand their events to the EventForwarder base by index and name.
 */
#include "src/luahost/CollisionEvent3D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void CollisionEvent3D::addListener(Callback listener, bool enter, bool stay, bool exit) {
    // Position decides the meaning: {true, false, true} sets the flags for indices 0 and 2, enter
    // and exit, and clears the one for stay.
    setListener(std::move(listener), {enter, stay, exit});
}

void CollisionEvent3D::OnCollisionEnter(const std::shared_ptr<Collision>& other) {
    static const std::string name = "OnCollisionEnter";
    forward(0, name, other);
}

void CollisionEvent3D::OnCollisionStay(const std::shared_ptr<Collision>& other) {
    static const std::string name = "OnCollisionStay";
    forward(1, name, other);
}

void CollisionEvent3D::OnCollisionExit(const std::shared_ptr<Collision>& other) {
    static const std::string name = "OnCollisionExit";
    forward(2, name, other);
}

QELT_REFLECT(CollisionEvent3D) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("callback", &CollisionEvent3D::callback);
    // Registered with a getter alone; scripts set the flags through addListener.
    cls.property("invoke", &CollisionEvent3D::invokeFlags);
    cls.method("addListener", &CollisionEvent3D::addListener);
    cls.method("clearListener", &CollisionEvent3D::clearListener);
    cls.method("OnCollisionEnter", &CollisionEvent3D::OnCollisionEnter);
    cls.method("OnCollisionStay", &CollisionEvent3D::OnCollisionStay);
    cls.method("OnCollisionExit", &CollisionEvent3D::OnCollisionExit);
}

}  // namespace qelt
