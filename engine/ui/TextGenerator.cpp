/*
 * Turns UTF-8 text into positioned lines, characters and quads. populate() runs the stages in
 * order: parse() strips the tags and gives each character its size and colour, breakLines() cuts
 * the characters into ranges, and the final pass places them around the pivot. Best fit repeats
 * the first two stages at falling sizes. The stages share parsed_ and fontSizeUsed_, and later
 * queries such as lineText() index into the same parsed_. The preferred-size calls are ordinary
 * populate() runs with changed settings, so they replace the generator's layout.
 */
#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/assets/Font.h"
#include "engine/ui/FontFace.h"

namespace qelt {

namespace {

// A no-break space is not in this list, so it holds its neighbours together.
bool isBreakingSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// Scripts whose text has no spaces between words: a line may end between any two characters.
bool breaksAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Takes "#rrggbb" or "#rrggbbaa" in either letter case; without the last pair, alpha is 255.
// "#ff8000" gives 255, 128, 0, 255. On failure out is left untouched.
bool parseHexColor(std::string_view v, Color32& out) {
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    // i steps over digit pairs, which sit at i+1 and i+2 because of the leading '#'. With 7
    // characters it takes 0, 2 and 4.
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        int value = 0;
        for (std::size_t k = 1; k <= 2; ++k) {
            const char ch = v[i + k];
            int digit;
            if (ch >= '0' && ch <= '9')
                digit = ch - '0';
            else if (ch >= 'a' && ch <= 'f')
                digit = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F')
                digit = ch - 'A' + 10;
            else
                return false;
            value = value * 16 + digit;
        }
        channels[i / 2] = static_cast<std::uint8_t>(value);
    }
    out = Color32(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

// The match is exact and case-sensitive: "red" is found, "Red" is not.
bool parseColorName(std::string_view v, Color32& out) {
    struct Named {
        std::string_view name;
        const char* hex;
    };
    static constexpr Named names[] = {
        {"aqua", "#00ffff"},    {"black", "#000000"},    {"blue", "#0000ff"},      {"brown", "#a52a2a"},
        {"cyan", "#00ffff"},    {"darkblue", "#0000a0"}, {"fuchsia", "#ff00ff"},   {"green", "#008000"},
        {"grey", "#808080"},    {"gray", "#808080"},     {"lightblue", "#add8e6"}, {"lime", "#00ff00"},
        {"magenta", "#ff00ff"}, {"maroon", "#800000"},   {"navy", "#000080"},      {"olive", "#808000"},
        {"orange", "#ffa500"},  {"purple", "#800080"},   {"red", "#ff0000"},       {"silver", "#c0c0c0"},
        {"teal", "#008080"},    {"white", "#ffffff"},    {"yellow", "#ffff00"},
    };
    for (const Named& n : names)
        if (n.name == v) return parseHexColor(n.hex, out);
    return false;
}

// Quotes go only as a matching pair, so a lone or mismatched quote stays in the value and usually
// makes the tag invalid.
std::string_view trimQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// One open rich-text tag. color counts for Color entries and size for Size entries; the other
// kinds carry no value.
struct TagState {
    enum class Kind { Bold, Italic, Color, Size, Material };
    Kind kind;
    Color32 color{};
    int size = 0;
};

}  // namespace

// Each byte that can't start or finish a sequence yields one U+FFFD, and decoding resumes at the
// very next byte, so a damaged sequence does not swallow the valid character after it. The bytes
// E2 82 41 give U+FFFD, U+FFFD, 'A'.
std::u32string TextGenerator::decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            extra = 1;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            extra = 2;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The text ends inside the sequence; without this test the loop below would read past the
        // end.
        if (i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The reverse of decodeUtf8(): 0x20AC is written as E2 82 AC.
void TextGenerator::appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Clearing the vectors keeps their capacity, so a generator that is filled repeatedly reuses its
// storage.
void TextGenerator::invalidate() {
    parsed_.clear();
    lines_.clear();
    chars_.clear();
    verts_.clear();
    lineRanges_.clear();
    visibleChars_ = 0;
    fontSizeUsed_ = 0;
    extents_ = Rect();
}

// Recognised tags go on a stack and leave the text; anything that is not a valid tag stays as
// visible characters. A tag that is never closed applies up to the end of the text.
void TextGenerator::parse(std::string_view text, const TextGenerationSettings& settings, int fontSize) {
    parsed_.clear();
    const std::u32string cps = decodeUtf8(text);
    std::vector<TagState> stack;
    // The innermost colour tag wins. With none open, the character is marked as having no colour
    // of its own and populate() uses the settings' colour.
    auto currentColor = [&](Color32& c) {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (it->kind == TagState::Kind::Color) {
                c = it->color;
                return true;
            }
        return false;
    };
    // Characters inside a size tag keep that size whatever fontSize is, so best fit shrinks only
    // the others.
    auto currentSize = [&]() {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (it->kind == TagState::Kind::Size) return it->size;
        return fontSize;
    };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (settings.richText && cps[i] == U'<') {
            const std::size_t close = cps.find(U'>', i + 1);
            if (close != std::u32string::npos) {
                std::string tag;
                // Tag names and values are compared as bytes, so the code points are encoded back
                // to UTF-8.
                for (std::size_t k = i + 1; k < close; ++k) appendUtf8(tag, cps[k]);
                const bool closing = !tag.empty() && tag[0] == '/';
                std::string_view body(tag);
                if (closing) body.remove_prefix(1);
                std::string_view name = body, value;
                if (auto eq = body.find('='); eq != std::string_view::npos) {
                    name = body.substr(0, eq);
                    value = trimQuotes(body.substr(eq + 1));
                }
                bool consumed = false;
                TagState state{};
                if (name == "b")
                    state.kind = TagState::Kind::Bold, consumed = true;
                else if (name == "i")
                    state.kind = TagState::Kind::Italic, consumed = true;
                else if (name == "color")
                    state.kind = TagState::Kind::Color, consumed = true;
                else if (name == "size")
                    state.kind = TagState::Kind::Size, consumed = true;
                else if (name == "material")
                    state.kind = TagState::Kind::Material, consumed = true;
                if (consumed && closing) {
                    // A closing tag must match the innermost open one. In "<b><i></b>" the last
                    // tag doesn't, so it is shown as text.
                    consumed = !stack.empty() && stack.back().kind == state.kind && value.empty();
                    if (consumed) stack.pop_back();
                } else if (consumed) {
                    if (state.kind == TagState::Kind::Color) {
                        consumed = parseHexColor(value, state.color) || parseColorName(value, state.color);
                    } else if (state.kind == TagState::Kind::Size) {
                        char* end = nullptr;
                        const std::string v(value);
                        const long n = std::strtol(v.c_str(), &end, 10);
                        // The whole value must be a number from 1 to 9999: "20" passes, "20px"
                        // does not. A rejected size is cast below but never pushed.
                        consumed = !v.empty() && end && *end == '\0' && n > 0 && n < 10000;
                        state.size = static_cast<int>(n);
                    } else if (state.kind == TagState::Kind::Material) {
                        consumed = !value.empty();
                    } else {
                        consumed = value.empty();
                    }
                    if (consumed) stack.push_back(state);
                }
                if (consumed) {
                    // Moves to the '>'; the loop's own increment then steps past it.
                    i = close;
                    continue;
                }
            }
        }
        Char c{cps[i], Color32(), false, currentSize()};
        c.hasColor = currentColor(c.color);
        parsed_.push_back(c);
    }
}

// Glyph metrics are per unit of font size, hence the scaling. Line breaks take no width.
float TextGenerator::advanceOf(const FontFace& face, const Char& c) const {
    if (c.codePoint == U'\n' || c.codePoint == U'\r') return 0.0f;
    return face.glyph(c.codePoint).advance * static_cast<float>(c.size);
}

// The lines are half-open index ranges that cover parsed_ without gaps, so every character belongs
// to exactly one line.
std::vector<TextGenerator::Line> TextGenerator::breakLines(const FontFace& face, float maxWidth,
                                                           bool wrap) const {
    std::vector<Line> lines;
    const int n = static_cast<int>(parsed_.size());
    int lineStart = 0;
    float x = 0.0f;
    int breakAt = -1;  // a line may end before this character
    // Trailing spaces count towards the width, and so towards alignment. An empty range leaves
    // maxSize at 0, which lineHeightOf() handles.
    auto finish = [&](int end) {
        Line line{lineStart, end, 0.0f, 0};
        for (int k = lineStart; k < end; ++k) {
            line.width += advanceOf(face, parsed_[static_cast<std::size_t>(k)]);
            line.maxSize = std::max(line.maxSize, parsed_[static_cast<std::size_t>(k)].size);
        }
        lines.push_back(line);
    };
    for (int i = 0; i < n; ++i) {
        const Char& c = parsed_[static_cast<std::size_t>(i)];
        if (c.codePoint == U'\n') {
            // The line break stays on the line it ends.
            finish(i + 1);
            lineStart = i + 1;
            x = 0.0f;
            breakAt = -1;
            continue;
        }
        const float advance = advanceOf(face, c);
        // Requiring i > lineStart leaves at least one character on each line, even when the width
        // is smaller than a glyph. Spaces may run past the edge instead of starting a new line.
        // The small tolerance absorbs rounding in the sum.
        if (wrap && i > lineStart && x + advance > maxWidth + 1e-3f && !isBreakingSpace(c.codePoint)) {
            const bool cjkHere = breaksAnywhere(c.codePoint);
            int end = i;
            // Prefers the last break opportunity and otherwise splits the word. With a width of 50
            // and 10 per character, "aaa bbbb" overflows at the second b and is cut after the
            // space at index 4. A character that breaks anywhere can itself start the new line.
            if (!cjkHere && breakAt > lineStart) end = breakAt;
            finish(end);
            lineStart = end;
            x = 0.0f;
            // The characters between the break and i move to the new line, so their width is added
            // up again.
            for (int k = lineStart; k < i; ++k) x += advanceOf(face, parsed_[static_cast<std::size_t>(k)]);
            breakAt = -1;
        }
        x += advance;
        if (isBreakingSpace(c.codePoint) || breaksAnywhere(c.codePoint)) breakAt = i + 1;
    }
    // Empty text still gets one line, and text ending in a line break gets an empty last one:
    // "a\n" gives the ranges 0-2 and 2-2. The n == 0 test must come before back().
    if (lineStart < n || n == 0 || parsed_.back().codePoint == U'\n') finish(n);
    return lines;
}

float TextGenerator::lineHeightOf(const FontFace& face, const Line& line, float lineSpacing) const {
    // The largest character sets the height of its line. An empty line falls back on the base
    // size, so fontSizeUsed_ must be set before this is called.
    const int size = line.maxSize > 0 ? line.maxSize : std::max(fontSizeUsed_, 1);
    return face.lineHeight() * static_cast<float>(size) * lineSpacing;
}

bool TextGenerator::populate(std::string_view text, const TextGenerationSettings& settings) {
    invalidate();
    const std::shared_ptr<FontFace> facePtr = FontFace::forFont(settings.font);
    const FontFace& face = *facePtr;
    const float W = settings.generationExtents.x;
    const float H = settings.generationExtents.y;
    const bool wrap = settings.horizontalOverflow == HorizontalWrapMode::Wrap;
    const bool truncate = settings.verticalOverflow == VerticalWrapMode::Truncate;

    std::vector<Line> lines;
    auto layoutAt = [&](int size) {
        fontSizeUsed_ = std::max(size, 1);
        parse(text, settings, fontSizeUsed_);
        lines = breakLines(face, W, wrap);
    };
    if (settings.resizeTextForBestFit) {
        // Swapped or non-positive bounds still leave a range with at least one size, so a layout
        // is made in any case. Minimum 40 with maximum 10 tries just 10.
        const int lo = std::max(1, std::min(settings.resizeTextMinSize, settings.resizeTextMaxSize));
        const int hi = std::max(lo, settings.resizeTextMaxSize);
        // The first size that fits is the largest one. If none fits, the layout at the smallest
        // size stays. Each step parses and breaks the text anew, so a wide range costs many
        // layouts.
        for (int size = hi; size >= lo; --size) {
            layoutAt(size);
            float total = 0.0f, widest = 0.0f;
            for (const Line& l : lines) {
                total += lineHeightOf(face, l, settings.lineSpacing);
                widest = std::max(widest, l.width);
            }
            // The height must fit even when vertical overflow is allowed. The width is tested only
            // without wrapping, since wrapping already limits it.
            if (total <= H + 1e-3f && (wrap || widest <= W + 1e-3f)) break;
        }
    } else {
        layoutAt(settings.fontSize);
    }

    // Truncation drops whole lines from the first one that doesn't fit. With a height of 50 and
    // lines of 20, the sums 20, 40, 60 keep two.
    std::size_t kept = lines.size();
    if (truncate) {
        float used = 0.0f;
        kept = 0;
        for (const Line& l : lines) {
            used += lineHeightOf(face, l, settings.lineSpacing);
            if (used > H + 1e-3f) break;
            ++kept;
        }
    }
    float total = 0.0f;
    for (std::size_t li = 0; li < kept; ++li) total += lineHeightOf(face, lines[li], settings.lineSpacing);

    // Local space has its origin at the pivot and y pointing up: for a 100 by 40 rectangle with a
    // centred pivot, left is -50 and top is 20.
    const float left = -settings.pivot.x * W;
    const float top = (1.0f - settings.pivot.y) * H;
    // Relies on the order of TextAnchor, row by row with three columns: LowerCenter is 7, so
    // column 1 and row 2.
    const int anchor = static_cast<int>(settings.textAnchor);
    const int column = anchor % 3;
    const int row = anchor / 3;
    // With a height of 100 and 40 of text the offset is 0, 30 or 60. It turns negative when the
    // text is taller than the rectangle, which then overflows at the top as well.
    const float yOffset = row == 0 ? 0.0f : row == 1 ? (H - total) * 0.5f : H - total;

    chars_.assign(parsed_.size(), UICharInfo{});
    float lineTop = top - yOffset;
    bool any = false;
    float minX = 0.0f, maxX = 0.0f;
    // Dropped lines are walked too, so their characters get positions, but they add no line info
    // and no quads.
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        const float h = lineHeightOf(face, line, settings.lineSpacing);
        const int size = line.maxSize > 0 ? line.maxSize : fontSizeUsed_;
        const float xStart = left + (column == 0   ? 0.0f
                                     : column == 1 ? (W - line.width) * 0.5f
                                                   : W - line.width);
        // All sizes on a line share this baseline, placed by the largest one.
        const float baseline = lineTop - face.ascender() * static_cast<float>(size);
        const bool shown = li < kept;
        if (shown) {
            UILineInfo info;
            info.startCharIdx = line.start;
            info.height = static_cast<int>(std::lround(h));
            info.topY = lineTop;
            // What line spacing adds: at a unit line height of 1.2, size 20 and spacing 1.5, the
            // line is 36 high and the leading is 12. Spacing below 1 makes it negative.
            info.leading = h - face.lineHeight() * static_cast<float>(size);
            lines_.push_back(info);
            lineRanges_.emplace_back(line.start, line.end);
            // The first line seeds the bounds; starting from zero would stretch them to the pivot.
            if (!any) {
                minX = xStart;
                maxX = xStart + line.width;
                any = true;
            } else {
                minX = std::min(minX, xStart);
                maxX = std::max(maxX, xStart + line.width);
            }
        }
        float pen = xStart;
        for (int k = line.start; k < line.end; ++k) {
            const Char& c = parsed_[static_cast<std::size_t>(k)];
            const float advance = advanceOf(face, c);
            chars_[static_cast<std::size_t>(k)] = UICharInfo{Vector2(pen, lineTop), advance};
            if (shown) {
                const FontFace::Glyph& g = face.glyph(c.codePoint);
                const float s = static_cast<float>(c.size);
                // Characters with nothing to draw keep all four corners at the pen, an empty quad
                // that preserves four vertices per character.
                float x0 = pen, x1 = pen, y0 = baseline, y1 = baseline;
                if (c.codePoint != U'\n' && c.codePoint != U'\r' && g.width > 0.0f && g.height > 0.0f) {
                    x0 = pen + g.bearingX * s;
                    x1 = x0 + g.width * s;
                    y1 = baseline + g.bearingY * s;
                    y0 = y1 - g.height * s;
                }
                // A tag colour replaces the settings' colour entirely, alpha included.
                const Color32 color = c.hasColor ? c.color : settings.color.toColor32();
                // Corners go top left, top right, bottom right, bottom left, the order
                // Text::onPopulateMesh() builds its triangles from. Each quad spans the full 0 to
                // 1 range in uv0.
                UIVertex v;
                v.color = color;
                v.position = Vector3(x0, y1, 0.0f);
                v.uv0 = Vector4(0.0f, 1.0f);
                verts_.push_back(v);
                v.position = Vector3(x1, y1, 0.0f);
                v.uv0 = Vector4(1.0f, 1.0f);
                verts_.push_back(v);
                v.position = Vector3(x1, y0, 0.0f);
                v.uv0 = Vector4(1.0f, 0.0f);
                verts_.push_back(v);
                v.position = Vector3(x0, y0, 0.0f);
                v.uv0 = Vector4(0.0f, 0.0f);
                verts_.push_back(v);
                ++visibleChars_;
            }
            pen += advance;
        }
        lineTop -= h;
    }
    // If no line was kept, the extents stay the empty rectangle from invalidate().
    if (any) extents_ = Rect::minMaxRect(minX, top - yOffset - total, maxX, top - yOffset);
    return true;
}

// Only kept lines have an index; any other index gives an empty string.
std::string TextGenerator::lineText(int index) const {
    std::string out;
    if (index < 0 || index >= static_cast<int>(lineRanges_.size())) return out;
    const auto [start, end] = lineRanges_[static_cast<std::size_t>(index)];
    for (int k = start; k < end; ++k) {
        const char32_t cp = parsed_[static_cast<std::size_t>(k)].codePoint;
        if (cp == U'\n' || cp == U'\r') continue;
        appendUtf8(out, cp);
    }
    return out;
}

// With wrapping off, the extents span the widest line whatever the alignment is. Best fit is off
// too, so the result reflects the settings' font size.
float TextGenerator::getPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings s = settings;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    s.generationExtents = Vector2::zero;
    populate(text, s);
    return extents_.width;
}

// The width is kept because it decides the wrapping. The height can be zero, as vertical overflow
// keeps every line. Empty text measures one line high.
float TextGenerator::getPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings s = settings;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    s.generationExtents.y = 0.0f;
    populate(text, s);
    return extents_.height;
}

}  // namespace qelt
