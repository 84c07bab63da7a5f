#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace qelt {

class Asset;
class RawImage;

// The map id of a roguelike map scene, and the preview picture the authoring tool shows for it.
class RoguelikeInfo : public Behaviour {
    QELT_OBJECT(RoguelikeInfo)
public:
    std::int32_t MapId = 0;

    // Requests the asset at `path` from the editor asset loader and shows the answer on `image`.
    void SetRawi(const std::string& path, RawImage* image);
    // Shows `asset` on `image` when it is a texture; anything else clears the image's texture.
    void ShowRawI(RawImage* image, const std::shared_ptr<Asset>& asset);
};

}  // namespace qelt
