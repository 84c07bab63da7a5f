#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"

namespace qelt {

class Material;

// Swaps the material of this object's renderer per lighting state.
class ChangeMaterial : public Behaviour {
    QELT_OBJECT(ChangeMaterial)
public:
    ChangeMaterial() = default;

    std::vector<std::shared_ptr<Material>> Materials;

    // Entry idx, or entry 0 past the end of the list.
    void Change(int idx);
};

}  // namespace qelt
