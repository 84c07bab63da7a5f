#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

// Reports the lifecycle of an object-template instance to the mini game, under the object's instance id.
class PrefabBehaviour : public Behaviour {
    QELT_OBJECT(PrefabBehaviour)
public:
    PrefabBehaviour() = default;

    int prefabGuid = -1;

protected:
    void awake() override;
    void onEnable() override;
    void start() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void report(const char* state);
};

}  // namespace qelt
