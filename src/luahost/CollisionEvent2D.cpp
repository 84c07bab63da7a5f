/*
 * Passes 2D contact events on to one script callable through the shared EventForwarder base.
 * addListener stores the callable with three flags, and each handler forwards its event under its
 * own index and name.
 */
#include "src/luahost/CollisionEvent2D.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// The order enter, stay, exit must match the indices 0, 1 and 2 that the handlers pass to forward.
void CollisionEvent2D::addListener(Callback listener, bool enter, bool stay, bool exit) {
    setListener(std::move(listener), {enter, stay, exit});
}

void CollisionEvent2D::OnCollisionEnter2D(const std::shared_ptr<Collision2D>& other) {
    // Static, so the string is built once and not at each contact.
    static const std::string name = "OnCollisionEnter2D";
    forward(0, name, other);
}

void CollisionEvent2D::OnCollisionStay2D(const std::shared_ptr<Collision2D>& other) {
    static const std::string name = "OnCollisionStay2D";
    forward(1, name, other);
}

void CollisionEvent2D::OnCollisionExit2D(const std::shared_ptr<Collision2D>& other) {
    static const std::string name = "OnCollisionExit2D";
    forward(2, name, other);
}

QELT_REFLECT(CollisionEvent2D) {
    cls.base<Behaviour>();
    cls.field("callback", &CollisionEvent2D::callback);
    cls.property("invoke", &CollisionEvent2D::invokeFlags);
    cls.method("addListener", &CollisionEvent2D::addListener);
    cls.method("clearListener", &CollisionEvent2D::clearListener);
    cls.method("OnCollisionEnter2D", &CollisionEvent2D::OnCollisionEnter2D);
    cls.method("OnCollisionStay2D", &CollisionEvent2D::OnCollisionStay2D);
    cls.method("OnCollisionExit2D", &CollisionEvent2D::OnCollisionExit2D);
}

}  // namespace qelt
