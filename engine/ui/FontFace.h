#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/Bytes.h"

struct FT_FaceRec_;

namespace qelt {

class Font;

// Glyph metrics of one font file, read with FreeType. Metrics are in ems (multiply by the font
// size in pixels); they are read unhinted, so layouts scale exactly with the size. Without a
// readable font file a face gives approximate metrics (half an em per character), so text still
// lays out.
class FontFace {
public:
    struct Glyph {
        bool present = false;  // the font has this character
        float advance = 0.0f;
        float bearingX = 0.0f;  // left edge from the pen position
        float bearingY = 0.0f;  // top edge above the baseline
        float width = 0.0f;
        float height = 0.0f;
    };

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The face of a font asset (shared while the asset lives); the default face for null.
    static std::shared_ptr<FontFace> forFont(const std::shared_ptr<Font>& font);
    // Null when FreeType cannot read the bytes.
    static std::shared_ptr<FontFace> fromBytes(Bytes fontFile);
    // The face used by text without a font: the default font's, or the approximate face.
    static std::shared_ptr<FontFace> defaultFace();
    static void setDefaultFont(std::shared_ptr<Font> font);
    static std::shared_ptr<FontFace> approximate();
    // The face asked for the characters a font lacks (Chinese text in a Latin font), for layout and
    // drawing alike; set it before text is laid out. Null turns the fallback off.
    static void setFallbackFace(std::shared_ptr<FontFace> face);
    static std::shared_ptr<FontFace> fallbackFace();

    bool isApproximate() const noexcept { return face_ == nullptr; }
    const std::string& familyName() const noexcept { return family_; }
    float ascender() const noexcept { return ascender_; }
    float descender() const noexcept { return descender_; }
    float lineHeight() const noexcept { return lineHeight_; }
    bool hasCharacter(char32_t codePoint) const { return glyph(codePoint).present; }
    const Glyph& glyph(char32_t codePoint) const;

    // A glyph drawn at a pixel size: coverage bytes, rows from the top. Drawn unhinted, like the
    // metrics, so the picture fills the box the layout gives the glyph.
    struct Bitmap {
        int width = 0;
        int rows = 0;
        std::vector<std::uint8_t> coverage;
    };
    // False when there is nothing to draw (approximate face, missing or empty glyph).
    bool rasterize(char32_t codePoint, int pixelSize, Bitmap& out) const;

    struct FreeTypeLibrary;

private:
    FontFace() = default;
    // The fallback face when it has the character this face lacks, else null.
    std::shared_ptr<FontFace> fallbackFor(char32_t codePoint) const;

    Bytes bytes_;
    std::shared_ptr<FreeTypeLibrary> library_;
    FT_FaceRec_* face_ = nullptr;
    std::string family_;
    float unitsPerEm_ = 1.0f;
    float ascender_ = 0.8f;
    float descender_ = -0.2f;
    float lineHeight_ = 1.15f;
    mutable std::mutex mutex_;
    mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace qelt
