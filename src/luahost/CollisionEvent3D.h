#pragma once

#include <memory>
#include <string>

#include "engine/physics/ICollisionHandler.h"
#include "src/luahost/EventForwarder.h"

namespace qelt {

// Forwards the contact events of the object's 3D colliders to one script callable.
// Flags, in order: enter, stay, exit.
class CollisionEvent3D : public EventForwarder<std::shared_ptr<Collision>, 3>, public ICollisionHandler {
    QELT_OBJECT(CollisionEvent3D)
public:
    CollisionEvent3D() = default;

    // Stores the callback (replacing any earlier one) and sets the flags.
    void addListener(Callback listener, bool enter, bool stay, bool exit);

    void OnCollisionEnter(const std::shared_ptr<Collision>& other) override;
    void OnCollisionStay(const std::shared_ptr<Collision>& other) override;
    void OnCollisionExit(const std::shared_ptr<Collision>& other) override;
};

}  // namespace qelt
