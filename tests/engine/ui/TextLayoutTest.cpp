/*
 * Checks how text is broken into lines, cut off, aligned, sized and coloured, using a real font
 * file. Expected positions and widths are computed from the same font face the label uses, so they
 * follow the font's metrics instead of fixed numbers. Each test makes a label through the fixture,
 * changes its settings and reads lines, characters or mesh straight away, without running a frame.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "engine/ui/FontFace.h"
#include "engine/ui/Text.h"

namespace qelt::testing {
namespace {

class TextLayoutTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        font = loadDejaVu();
        // Both checks are fatal, and a fatal failure in SetUp keeps the test body from running.
        // Nothing below has to deal with a missing font or an approximate face.
        ASSERT_TRUE(font) << kDejaVuSans;
        face = FontFace::forFont(font);
        ASSERT_FALSE(face->isApproximate());
    }
    // Glyph advances are stored for a font size of 1, so each is scaled by the size. The sum is
    // the plain width of the characters, with no kerning added.
    float advance(std::u32string_view s, int size = 20) const {
        float w = 0;
        for (char32_t c : s) w += face->glyph(c).advance * static_cast<float>(size);
        return w;
    }
    Text* text(const std::string& content, Vector2 size) {
        Text* t = element<Text>("label", nullptr, {0, 0}, size);
        t->setFont(font);
        t->setFontSize(20);
        t->setText(content);
        return t;
    }

    std::shared_ptr<Font> font;
    std::shared_ptr<FontFace> face;
};

using Lines = std::vector<std::string>;

TEST_F(TextLayoutTest, LinesBreakAtSpacesBetweenCjkCharactersAndInsideLongWords) {
    struct Case {
        const char* what;
        std::string content;
        float width;
        HorizontalWrapMode wrap;
        Lines lines;
    };
    // Measured instead of written down, so 2.5 times this width holds two characters whatever the
    // face reports for one.
    const float cjk = advance(U"你");
    const Case cases[] = {
        {"fits", "hello world", 1000, HorizontalWrapMode::Wrap, {"hello world"}},
        {"wraps after the space",
         "hello world",
         advance(U"hello w"),
         HorizontalWrapMode::Wrap,
         {"hello ", "world"}},
        {"line breaks", "one\ntwo\n", 1000, HorizontalWrapMode::Wrap, {"one", "two", ""}},
        {"cjk breaks anywhere", "你好世界", cjk * 2.5f, HorizontalWrapMode::Wrap, {"你好", "世界"}},
        {"a word wider than the line",
         "abcdefgh",
         advance(U"abcde"),
         HorizontalWrapMode::Wrap,
         {"abcde", "fgh"}},
        {"overflow keeps one line", "hello world", 10, HorizontalWrapMode::Overflow, {"hello world"}},
        {"rich text tags are not shown",
         "<color=#ff0000>red</color> <b>bold</b>",
         1000,
         HorizontalWrapMode::Wrap,
         {"red bold"}},
        {"unknown tags are text", "<blink>x</blink>", 1000, HorizontalWrapMode::Wrap, {"<blink>x</blink>"}},
        {"empty", "", 100, HorizontalWrapMode::Wrap, {""}},
    };
    // Widths taken from advance() match the text exactly: "abcde" fills its line to the edge and
    // must still fit, while the sixth letter goes down to the next line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text* t = text(c.content, {c.width, 500});
        t->setHorizontalOverflow(c.wrap);
        EXPECT_EQ(t->lineTexts(), c.lines);
        destroyImmediate(t->gameObject());
    }
}

TEST_F(TextLayoutTest, TruncationDropsLinesBelowTheRectangle) {
    const float line = face->lineHeight() * 20.0f;
    // Two and a half lines of height hold a and b; c would need three.
    Text* t = text("a\nb\nc", {200, line * 2.5f});
    EXPECT_EQ(t->lineTexts(), (Lines{"a", "b"}));
    EXPECT_EQ(t->cachedTextGenerator().characterCountVisible(), 4) << "a, line break, b, line break";
    EXPECT_EQ(t->mesh().vertices.size(), 16u) << "four vertices per shown character";
    EXPECT_EQ(t->mesh().indices.size(), 24u);
    t->setVerticalOverflow(VerticalWrapMode::Overflow);
    EXPECT_EQ(t->lineTexts(), (Lines{"a", "b", "c"}));
    // Truncation has to be on again for the next check, since with Overflow the height does not
    // drop lines.
    t->setVerticalOverflow(VerticalWrapMode::Truncate);
    t->rectTransform()->setSizeDelta({200, line * 0.9f});
    EXPECT_EQ(t->lineTexts(), Lines{}) << "not even one line fits";
}

TEST_F(TextLayoutTest, AlignmentPlacesLinesInTheRectangle) {
    const float line = face->lineHeight() * 20.0f;
    const float w = advance(U"ab");
    struct Case {
        TextAnchor anchor;
        float x, top;  // pen position of the first character, top of the first line (local, pivot centre)
    };
    // The rectangle runs from -100 to 100 across and from -50 to 50 up. Lower right thus starts at
    // 100 - w, and its line top is one line height above -50.
    const Case cases[] = {
        {TextAnchor::UpperLeft, -100, 50},
        {TextAnchor::MiddleCenter, -w / 2, line / 2},
        {TextAnchor::LowerRight, 100 - w, -50 + line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        Text* t = text("ab", {200, 100});
        t->setAlignment(c.anchor);
        const TextGenerator& g = t->cachedTextGenerator();
        ASSERT_EQ(g.lineCount(), 1);
        EXPECT_NEAR(g.characters()[0].cursorPos.x, c.x, 1e-3f);
        EXPECT_NEAR(g.lines()[0].topY, c.top, 1e-3f);
        // The glyph quad sits on the baseline, an ascender below the line's top.
        const float baseline = c.top - face->ascender() * 20.0f;
        const FontFace::Glyph& a = face->glyph(U'a');
        EXPECT_NEAR(t->mesh().vertices[0].position.y, baseline + a.bearingY * 20.0f, 1e-3f);
        destroyImmediate(t->gameObject());
    }
}

TEST_F(TextLayoutTest, BestFitPicksTheLargestSizeThatFitsAndRichColourReachesVertices) {
    // The width is measured for "xy" alone because the tags take no room.
    Text* t = text("<color=red>x</color>y", {advance(U"xy", 30) + 1, 1000});
    t->setResizeTextForBestFit(true);
    t->setResizeTextMinSize(10);
    t->setResizeTextMaxSize(30);
    t->setHorizontalOverflow(HorizontalWrapMode::Overflow);
    EXPECT_EQ(t->cachedTextGenerator().fontSizeUsedForBestFit(), 30);
    // Half a unit of slack is less than the step to size 16 needs, so 15 is the largest size that
    // fits.
    t->rectTransform()->setSizeDelta({advance(U"xy", 15) + 0.5f, 1000});
    EXPECT_EQ(t->cachedTextGenerator().fontSizeUsedForBestFit(), 15);
    t->setColor(Color(0, 0, 1, 1));
    const auto& v = t->mesh().vertices;
    // Two shown characters give eight vertices: 0..3 belong to x, which keeps its tag's red, and
    // 4..7 to y, which takes the label's own blue.
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].color, Color32(255, 0, 0, 255));
    EXPECT_EQ(v[4].color, Color32(0, 0, 255, 255));
    EXPECT_GT(t->preferredWidth(), 0.0f);
}

}  // namespace
}  // namespace qelt::testing
