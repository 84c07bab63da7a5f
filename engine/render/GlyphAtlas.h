#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "engine/math/Vector4.h"

namespace qelt {

class FontFace;
class Texture2D;

// Glyphs of one font face drawn by FreeType into one texture for the interface canvas: white
// pixels whose alpha is the glyph's coverage, packed in shelves. When the texture is full it is
// emptied and filled again with the glyphs asked for from then on.
class GlyphAtlas {
public:
    static constexpr int Size = 1024;

    explicit GlyphAtlas(std::shared_ptr<FontFace> face);
    ~GlyphAtlas();

    // Where the glyph is in the texture (uv xMin, yMin, xMax, yMax); false when the glyph has no
    // picture (spaces, missing characters, the approximate face).
    bool find(char32_t codePoint, int pixelSize, Vector4& uv);
    const std::shared_ptr<Texture2D>& texture() const noexcept { return texture_; }
    // Bumped each time the texture is emptied: uv rectangles found before are stale then.
    int generation() const noexcept { return generation_; }

private:
    struct Slot {
        bool drawn = false;
        Vector4 uv{};
    };
    void reset();

    std::shared_ptr<FontFace> face_;
    std::shared_ptr<Texture2D> texture_;
    std::map<std::pair<char32_t, int>, Slot> slots_;
    int shelfX_ = 0;
    int shelfY_ = 0;
    int shelfHeight_ = 0;
    int generation_ = 0;
};

} // namespace qelt
