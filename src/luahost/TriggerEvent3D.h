#pragma once

#include <memory>
#include <string>

#include "engine/physics/ITriggerHandler.h"
#include "src/luahost/EventForwarder.h"

namespace qelt {

// Forwards the trigger events of the object's 3D colliders to one script callable.
// Flags, in order: enter, stay, exit.
class TriggerEvent3D : public EventForwarder<Collider*, 3>, public ITriggerHandler {
    QELT_OBJECT(TriggerEvent3D)
public:
    TriggerEvent3D() = default;

    // Stores the callback (replacing any earlier one) and sets the flags.
    void addListener(Callback listener, bool enter, bool stay, bool exit);

    void OnTriggerEnter(Collider* other) override;
    void OnTriggerStay(Collider* other) override;
    void OnTriggerExit(Collider* other) override;
};

}  // namespace qelt
