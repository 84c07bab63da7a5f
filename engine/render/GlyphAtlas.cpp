/*
 * Rasterises glyphs on first request and packs them left to right into shelves of one square
 * texture. find is the entry point: it answers from slots_ when it can, otherwise draws the glyph
 * at the shelf position, records its rectangle and invalidates the texture in TextureCache. When
 * the shelves run out of height, reset empties everything and raises generation_, so callers must
 * compare generation() and look their glyphs up again after a change.
 */
#include "engine/render/GlyphAtlas.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/assets/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/FontFace.h"

namespace qelt {

namespace {
// A transparent border round each glyph keeps linear filtering from bleeding its neighbours in.
constexpr int kPadding = 1;
}  // namespace

std::vector<std::string> GlyphAtlas::fallbackFontPaths() {
    // An empty variable counts as unset.
    if (const char* chosen = std::getenv("QELT_FALLBACK_FONT"); chosen != nullptr && *chosen != '\0')
        return {chosen};
    return {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
            "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
            "/usr/share/fonts/truetype/arphic/uming.ttc"};
}

bool GlyphAtlas::installFallbackFont() {
    // The static initialiser runs once, so a failed search is remembered too and later calls do
    // not read the files again.
    static const bool installed = [] {
        for (const auto& path : fallbackFontPaths()) {
            std::ifstream in(path, std::ios::binary);
            if (!in) continue;
            Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (auto face = FontFace::fromBytes(std::move(bytes))) {
                FontFace::setFallbackFace(std::move(face));
                return true;
            }
        }
        return false;
    }();
    return installed;
}

GlyphAtlas::GlyphAtlas(std::shared_ptr<FontFace> face)
    : face_(std::move(face)), texture_(std::make_shared<Texture2D>(Size, Size, "GlyphAtlas")) {}

GlyphAtlas::~GlyphAtlas() = default;

void GlyphAtlas::reset() {
    texture_->setPixels(std::vector<std::uint8_t>(static_cast<std::size_t>(Size) * Size * 4, 0));
    slots_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    ++generation_;
    TextureCache::invalidate(*texture_);
}

bool GlyphAtlas::find(char32_t codePoint, int pixelSize, Vector4& uv) {
    const auto key = std::make_pair(codePoint, pixelSize);
    if (auto it = slots_.find(key); it != slots_.end()) {
        uv = it->second.uv;
        return it->second.drawn;
    }
    FontFace::Bitmap bitmap;
    Slot slot;
    if (face_ && face_->rasterize(codePoint, pixelSize, bitmap)) {
        const int w = bitmap.width + 2 * kPadding;
        const int h = bitmap.rows + 2 * kPadding;
        if (w > Size || h > Size) {
            // Too big even for an empty atlas; remembering it as undrawn spares rasterising it on
            // each request.
            slots_.emplace(key, slot);
            return false;
        }
        // A glyph 20 wide with its border at shelfX_ 1010 would end at 1030, past 1024, so a new
        // shelf opens below the tallest glyph of the current one.
        if (shelfX_ + w > Size) {
            shelfX_ = 0;
            shelfY_ += shelfHeight_;
            shelfHeight_ = 0;
        }
        if (shelfY_ + h > Size) {
            reset();
        }
        // Texture rows run from the top; v = 0 is the bottom row of the texture.
        for (int y = 0; y < bitmap.rows; ++y)
            for (int x = 0; x < bitmap.width; ++x) {
                const std::uint8_t a = bitmap.coverage[static_cast<std::size_t>(y * bitmap.width + x)];
                texture_->setPixel(shelfX_ + kPadding + x, shelfY_ + kPadding + y, {255, 255, 255, a});
            }
        const float size = static_cast<float>(Size);
        const float x0 = static_cast<float>(shelfX_ + kPadding) / size;
        const float x1 = static_cast<float>(shelfX_ + kPadding + bitmap.width) / size;
        // The border is left out of the rectangle: 10 rows at shelfY_ 0 span v from 1 - 11/1024 up
        // to 1 - 1/1024.
        const float top = 1.0f - static_cast<float>(shelfY_ + kPadding) / size;
        const float bottom = 1.0f - static_cast<float>(shelfY_ + kPadding + bitmap.rows) / size;
        slot.drawn = true;
        slot.uv = Vector4(x0, bottom, x1, top);
        shelfX_ += w;
        shelfHeight_ = std::max(shelfHeight_, h);
        TextureCache::invalidate(*texture_);
    }
    // Stored after any reset, which would otherwise wipe it; glyphs that failed to rasterise are
    // kept too, with drawn false.
    slots_.emplace(key, slot);
    uv = slot.uv;
    return slot.drawn;
}

}  // namespace qelt
