#pragma once

#include <memory>

namespace qelt {

class RenderTexture;

// The colour or the depth surface of one render texture, as cameras take them to draw into
// several textures at once. The handle keeps its texture alive, so a camera never draws into a
// freed one; an empty handle stands for the screen's own buffer.
struct RenderBuffer {
    std::shared_ptr<RenderTexture> texture;
    bool depth = false;

    RenderBuffer() = default;
    RenderBuffer(std::shared_ptr<RenderTexture> t, bool isDepth) : texture(std::move(t)), depth(isDepth) {}

    bool isEmpty() const noexcept { return texture == nullptr; }
};

}  // namespace qelt
