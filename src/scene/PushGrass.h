#pragma once

#include "engine/core/Behaviour.h"

namespace qelt {

// Publishes where an object bends the grass: the character's slot, or the second pusher's.
class PushGrass : public Behaviour {
    QELT_OBJECT(PushGrass)
public:
    PushGrass() = default;

    bool useForCharacter = true;
    float pushStrength = 1.0f;
    float pushRadius = 1.0f;

protected:
    void update() override;
    void onDisable() override;
};

}  // namespace qelt
