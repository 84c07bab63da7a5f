#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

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

    // Makes the first readable font of the list the fallback face of every font, so characters a
    // game font lacks (Chinese launcher texts in a Latin font) are laid out and drawn from it.
    // The list is QELT_FALLBACK_FONT when set, else the CJK fonts of the system (Debian's
    // fonts-wqy-microhei first). Done once; false when none of them can be read.
    static bool installFallbackFont();
    static std::vector<std::string> fallbackFontPaths();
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

}  // namespace qelt
