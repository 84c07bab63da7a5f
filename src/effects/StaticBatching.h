#pragma once

#include <vector>

#include "engine/core/Behaviour.h"

namespace qelt {

class GameObject;

// Merges the listed objects into one static batch rooted at this object when it is created.
class StaticBatching : public Behaviour {
    QELT_OBJECT(StaticBatching)
public:
    std::vector<Ref<GameObject>> gos;

protected:
    void awake() override;
};

}  // namespace qelt
