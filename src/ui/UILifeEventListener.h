#pragma once

#include "engine/ui/UIEvent.h"
#include "src/ui/LifeEventRelay.h"

namespace qelt {

class GameObject;

// Reports an element's creation, start, enabling, disabling and destruction to script callbacks
// (each called with the element's scene object). Once the application is quitting the disable
// and destroy callbacks are no longer called; after destruction all callbacks are dropped.
class UILifeEventListener : public LifeEventRelay {
    QELT_OBJECT(UILifeEventListener)
public:
    using ObjectAction = UIEvent<GameObject*>;

    UILifeEventListener() = default;

    ObjectAction onAwake;
    ObjectAction onStart;
    ObjectAction onEnable;
    ObjectAction onDisable;
    ObjectAction onDestroy;

    static UILifeEventListener* Get(GameObject* go);

private:
    void relayAwake() override;
    void relayStart() override;
    void relayEnable() override;
    void relayDisable() override;
    void relayDestroy() override;
};

}  // namespace qelt
