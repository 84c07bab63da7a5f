#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

// Hands a behaviour's lifecycle steps on under other names, so that a subclass may use the
// step names (onEnable, onDestroy ...) for the script callbacks it exposes.
class LifeEventRelay : public Behaviour {
    QELT_OBJECT(LifeEventRelay)
protected:
    LifeEventRelay() = default;

    virtual void relayAwake() {}
    virtual void relayStart() {}
    virtual void relayEnable() {}
    virtual void relayDisable() {}
    virtual void relayDestroy() {}

private:
    void awake() final { relayAwake(); }
    void start() final { relayStart(); }
    void onEnable() final { relayEnable(); }
    void onDisable() final { relayDisable(); }
    void onDestroy() final { relayDestroy(); }
};

}  // namespace qelt
