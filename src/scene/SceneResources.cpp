/*
 * Returns a fresh copy of the compiled-in noise bytes for one exact path, and nullopt for any
 * other.
 */
#include "src/scene/SceneResources.h"

#include "src/scene/resources/Noise3DData.h"

namespace qelt {

std::optional<Bytes> SceneResources::LoadBytes(std::string_view path) {
    if (path == "Shader/Noise3D/Noise3D_64x64x64") {
        const std::span<const std::uint8_t> noise = noise3DData();
        return Bytes(noise.begin(), noise.end());
    }
    return std::nullopt;
}

}  // namespace qelt
