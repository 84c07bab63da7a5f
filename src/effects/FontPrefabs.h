#pragma once

#include <memory>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/core/Behaviour.h"

namespace qelt {

// Fonts a scene keeps loaded for the scripts.
class FontPrefabs : public Behaviour {
    QELT_OBJECT(FontPrefabs)
public:
    std::vector<std::shared_ptr<Font>> fonts;
};

}  // namespace qelt
