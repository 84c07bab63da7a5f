#pragma once

#include <memory>
#include <string>

#include "engine/physics/ICollision2DHandler.h"
#include "src/luahost/EventForwarder.h"

namespace qelt {

// Forwards the contact events of the object's 2D colliders to one script callable.
// Flags, in order: enter, stay, exit.
class CollisionEvent2D : public EventForwarder<std::shared_ptr<Collision2D>, 3>, public ICollision2DHandler {
    QELT_OBJECT(CollisionEvent2D)
public:
    CollisionEvent2D() = default;

    // Stores the callback (replacing any earlier one) and sets the flags.
    void addListener(Callback listener, bool enter, bool stay, bool exit);

    void OnCollisionEnter2D(const std::shared_ptr<Collision2D>& other) override;
    void OnCollisionStay2D(const std::shared_ptr<Collision2D>& other) override;
    void OnCollisionExit2D(const std::shared_ptr<Collision2D>& other) override;
};

}  // namespace qelt
