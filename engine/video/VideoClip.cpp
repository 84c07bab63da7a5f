/*
 * Turns a text asset's name and bytes into a video clip, giving null when the asset is missing or
 * destroyed, and registers the class.
 */
#include "engine/video/VideoClip.h"

#include "engine/assets/TextAsset.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<VideoClip> VideoClip::fromTextAsset(const std::shared_ptr<TextAsset>& asset) {
    if (!asset || asset->isDestroyed()) return nullptr;
    return std::make_shared<VideoClip>(asset->name(), asset->bytes());
}

QELT_REFLECT(VideoClip) {
    cls.base<Asset>();
    cls.staticMethod("FromTextAsset", &VideoClip::fromTextAsset);
}

}  // namespace qelt
