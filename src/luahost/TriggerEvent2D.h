#pragma once

#include <memory>
#include <string>

#include "engine/physics/ITrigger2DHandler.h"
#include "src/luahost/EventForwarder.h"

namespace qelt {

// Forwards the trigger events of the object's 2D colliders to one script callable.
// Flags, in order: enter, stay, exit.
class TriggerEvent2D : public EventForwarder<Collider2D*, 3>, public ITrigger2DHandler {
    QELT_OBJECT(TriggerEvent2D)
public:
    TriggerEvent2D() = default;

    // Stores the callback (replacing any earlier one) and sets the flags.
    void addListener(Callback listener, bool enter, bool stay, bool exit);

    void OnTriggerEnter2D(Collider2D* other) override;
    void OnTriggerStay2D(Collider2D* other) override;
    void OnTriggerExit2D(Collider2D* other) override;
};

}  // namespace qelt
