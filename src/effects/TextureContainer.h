#pragma once

#include <memory>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Behaviour.h"

namespace qelt {

// Pictures a scene keeps loaded for the scripts.
class TextureContainer : public Behaviour {
    QELT_OBJECT(TextureContainer)
public:
    std::vector<std::shared_ptr<Texture2D>> Textures;
};

}  // namespace qelt
