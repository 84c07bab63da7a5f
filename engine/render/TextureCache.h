#pragma once

#include <memory>

namespace qelt {

class Texture2D;

// GPU copies of pictures, made on the first draw that samples them. A picture changed after that
// is uploaded again once invalidate() is called for it; copies of freed pictures are dropped by
// the next upload.
class TextureCache {
public:
    static unsigned glTexture(const std::shared_ptr<Texture2D>& picture);
    static void invalidate(const Texture2D& picture);
    // A 1 x 1 white texture, sampled where a material names no texture.
    static unsigned white();
};

}  // namespace qelt
