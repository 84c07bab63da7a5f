#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/ui/VertexHelper.h"

namespace qelt {

class Font;
class FontFace;

enum class TextAnchor : int {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};
enum class HorizontalWrapMode : int { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : int { Truncate = 0, Overflow = 1 };
enum class FontStyle : int { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

struct TextGenerationSettings {
    std::shared_ptr<Font> font;
    Color color = Color::white;
    int fontSize = 14;
    float lineSpacing = 1.0f;
    bool richText = true;
    float scaleFactor = 1.0f;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    bool alignByGeometry = false;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    // The rectangle's size; with overflow on an axis its size there only places the text.
    Vector2 generationExtents{};
    Vector2 pivot{0.5f, 0.5f};
};

// One laid-out line: index of its first character, height, top edge (local y) and the extra
// space above it.
struct UILineInfo {
    int startCharIdx = 0;
    int height = 0;
    float topY = 0.0f;
    float leading = 0.0f;
};

// One character: where its pen position is (x, and the top of its line as y) and its advance.
struct UICharInfo {
    Vector2 cursorPos{};
    float charWidth = 0.0f;
};

// Lays out a text inside a rectangle: rich-text tags, word wrap (also between CJK characters),
// line spacing, alignment, truncation of lines below the rectangle and best fit. Characters are
// the text's code points without the rich-text tags; the mesh holds four vertices per character
// (spaces and line breaks are empty quads), so mesh effects find character i at vertices 4i..4i+3.
class TextGenerator {
public:
    TextGenerator() = default;

    // Lays the text out; returns true (a text that cannot be laid out leaves no lines).
    bool populate(std::string_view text, const TextGenerationSettings& settings);
    void invalidate();

    const std::vector<UILineInfo>& lines() const noexcept { return lines_; }
    const std::vector<UICharInfo>& characters() const noexcept { return chars_; }
    const std::vector<UIVertex>& verts() const noexcept { return verts_; }
    int lineCount() const noexcept { return static_cast<int>(lines_.size()); }
    int characterCount() const noexcept { return static_cast<int>(chars_.size()); }
    // Characters on the lines that were kept (truncation drops the rest).
    int characterCountVisible() const noexcept { return visibleChars_; }
    int fontSizeUsedForBestFit() const noexcept { return fontSizeUsed_; }
    // Character i's code point and font size in pixels (rich-text sizes included), for drawing
    // its glyph; 0 for indices out of range.
    char32_t characterCodePoint(int index) const noexcept {
        return index >= 0 && index < characterCount() ? parsed_[static_cast<std::size_t>(index)].codePoint
                                                      : 0;
    }
    int characterFontSize(int index) const noexcept {
        return index >= 0 && index < characterCount() ? parsed_[static_cast<std::size_t>(index)].size : 0;
    }
    // The area the kept lines cover, in local space.
    Rect rectExtents() const noexcept { return extents_; }
    // The shown text of line i (tags removed, no line break), as UTF-8.
    std::string lineText(int index) const;

    float getPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    float getPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

    // Code points of a UTF-8 text; malformed bytes become U+FFFD.
    static std::u32string decodeUtf8(std::string_view text);
    static void appendUtf8(std::string& out, char32_t codePoint);

private:
    struct Char {
        char32_t codePoint;
        Color32 color;
        bool hasColor;
        int size;
    };
    struct Line {
        int start;
        int end;
        float width;
        int maxSize;
    };

    void parse(std::string_view text, const TextGenerationSettings& settings, int fontSize);
    std::vector<Line> breakLines(const FontFace& face, float maxWidth, bool wrap) const;
    float advanceOf(const FontFace& face, const Char& c) const;
    float lineHeightOf(const FontFace& face, const Line& line, float lineSpacing) const;

    std::vector<Char> parsed_;
    std::vector<UILineInfo> lines_;
    std::vector<UICharInfo> chars_;
    std::vector<UIVertex> verts_;
    std::vector<std::pair<int, int>> lineRanges_;
    int visibleChars_ = 0;
    int fontSizeUsed_ = 0;
    Rect extents_{};
};

}  // namespace qelt
