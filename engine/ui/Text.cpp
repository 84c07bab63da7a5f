/*
 * Lays out a string inside the element's rectangle and turns the result into quads. Setters store
 * a value and mark the kept layout stale. The layout itself is redone later, when the mesh build
 * or lineTexts() asks cachedTextGenerator() for it. Preferred sizes are measured with a second
 * generator, so a size query leaves the drawn layout alone. The reflection blocks at the end bind
 * the same setters by name, so values set that way mark the layout stale too.
 */
#include "engine/ui/Text.h"

#include "engine/assets/Font.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/SharedAsset.h"

namespace qelt {

// Nothing is laid out here, so several setters in a row cost one layout at the next
// cachedTextGenerator() call.
void Text::textChanged() {
    layoutValid_ = false;
    // Its preferred size may have changed: the layout that holds it (or its fitter) reruns.
    setLayoutDirty();
}

// Compares the pointers, not the font contents: setting the same Font object again keeps the
// layout.
void Text::setFont(std::shared_ptr<Font> font) {
    if (font_ == font) return;
    font_ = std::move(font);
    textChanged();
}

// An equal string returns early, so code may set the same text again and again without forcing a
// new layout.
void Text::setText(std::string text) {
    if (text_ == text) return;
    text_ = std::move(text);
    textChanged();
}

void Text::setFontSize(int size) {
    if (fontSize_ == size) return;
    fontSize_ = size;
    textChanged();
}

// This setter and those below skip the equality test, so even an unchanged value discards the
// layout.
void Text::setFontStyle(FontStyle style) {
    fontStyle_ = style;
    textChanged();
}

void Text::setLineSpacing(float spacing) {
    lineSpacing_ = spacing;
    textChanged();
}

void Text::setAlignment(TextAnchor anchor) {
    alignment_ = anchor;
    textChanged();
}

void Text::setAlignByGeometry(bool value) {
    alignByGeometry_ = value;
    textChanged();
}

void Text::setHorizontalOverflow(HorizontalWrapMode mode) {
    horizontalOverflow_ = mode;
    textChanged();
}

void Text::setVerticalOverflow(VerticalWrapMode mode) {
    verticalOverflow_ = mode;
    textChanged();
}

void Text::setSupportRichText(bool value) {
    richText_ = value;
    textChanged();
}

void Text::setResizeTextForBestFit(bool value) {
    bestFit_ = value;
    textChanged();
}

void Text::setResizeTextMinSize(int size) {
    bestFitMin_ = size;
    textChanged();
}

void Text::setResizeTextMaxSize(int size) {
    bestFitMax_ = size;
    textChanged();
}

// The caller chooses the extents: the rectangle's size for drawing, zero for the preferred width,
// and the width alone for the preferred height. Without a RectTransform the pivot keeps its
// default of (0.5, 0.5).
TextGenerationSettings Text::getGenerationSettings(const Vector2& extents) const {
    TextGenerationSettings s;
    s.font = font_;
    s.color = color();
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.lineSpacing = lineSpacing_;
    s.richText = richText_;
    s.textAnchor = alignment_;
    s.alignByGeometry = alignByGeometry_;
    s.resizeTextForBestFit = bestFit_;
    s.resizeTextMinSize = bestFitMin_;
    s.resizeTextMaxSize = bestFitMax_;
    s.horizontalOverflow = horizontalOverflow_;
    s.verticalOverflow = verticalOverflow_;
    s.generationExtents = extents;
    if (RectTransform* rt = rectTransform()) s.pivot = rt->pivot();
    return s;
}

// The returned reference is to generator_, which a later call may fill again, so don't hold on to
// its vertices or lines across changes to the text.
const TextGenerator& Text::cachedTextGenerator() {
    const Rect r = pixelAdjustedRect();
    // The vertices carry the colour, so a new colour lays the text out again; nothing else does.
    if (!layoutValid_ || !(r == layoutRect_) || !(color() == layoutColor_)) {
        // The generator gets just the size and the pivot and works in local space. The whole
        // rectangle is remembered all the same, so a change of its position also leads here.
        generator_.populate(text_, getGenerationSettings(r.size()));
        layoutRect_ = r;
        layoutColor_ = color();
        layoutValid_ = true;
    }
    return generator_;
}

// Brings the layout up to date first. Lines dropped by vertical truncation are not in the result.
std::vector<std::string> Text::lineTexts() {
    const TextGenerator& g = cachedTextGenerator();
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(g.lineCount()));
    for (int i = 0; i < g.lineCount(); ++i) out.push_back(g.lineText(i));
    return out;
}

// Runs a full layout on each call, as nothing is cached for measure_. The zero extents don't
// matter, because the measurement switches wrapping off.
float Text::preferredWidth() {
    return measure_.getPreferredWidth(text_, getGenerationSettings(Vector2::zero));
}

// The height depends on where lines wrap, so the current width goes in. Set the rectangle's width
// before asking for the height.
float Text::preferredHeight() {
    return measure_.getPreferredHeight(text_,
                                       getGenerationSettings(Vector2(pixelAdjustedRect().width, 0.0f)));
}

// Spaces and line breaks keep their empty quads here, so character i stays at vertices 4i to 4i+3
// for effects that run on the mesh.
void Text::onPopulateMesh(VertexHelper& helper) {
    helper.clear();
    const TextGenerator& g = cachedTextGenerator();
    const std::vector<UIVertex>& verts = g.verts();
    const std::size_t quads = verts.size() / 4;
    // One copy of the laid-out quads and one pass over the triangle list, into the helper's kept
    // storage.
    std::vector<UIVertex>& out = helper.mutableVertices();
    out.assign(verts.begin(), verts.begin() + static_cast<std::ptrdiff_t>(quads * 4));
    std::vector<int>& indices = helper.mutableIndices();
    indices.resize(quads * 6);
    int* t = indices.data();
    // The corners go round the quad, so s to s+2 is the diagonal both triangles share. Quad 1
    // starts at vertex 4 and gives 4, 5, 6 and 6, 7, 4.
    for (std::size_t q = 0; q < quads; ++q, t += 6) {
        const int s = static_cast<int>(q * 4);
        t[0] = s;
        t[1] = s + 1;
        t[2] = s + 2;
        t[3] = s + 2;
        t[4] = s + 3;
        t[5] = s;
    }
}

// TextGenerator::populate() derives column and row from the numeric values of this enum, so these
// names must stay bound to the matching enumerators.
QELT_REFLECT_ENUM(TextAnchor, "TextAnchor") {
    e.value("UpperLeft", TextAnchor::UpperLeft)
        .value("UpperCenter", TextAnchor::UpperCenter)
        .value("UpperRight", TextAnchor::UpperRight)
        .value("MiddleLeft", TextAnchor::MiddleLeft)
        .value("MiddleCenter", TextAnchor::MiddleCenter)
        .value("MiddleRight", TextAnchor::MiddleRight)
        .value("LowerLeft", TextAnchor::LowerLeft)
        .value("LowerCenter", TextAnchor::LowerCenter)
        .value("LowerRight", TextAnchor::LowerRight);
}

QELT_REFLECT_ENUM(HorizontalWrapMode, "HorizontalWrapMode") {
    e.value("Wrap", HorizontalWrapMode::Wrap).value("Overflow", HorizontalWrapMode::Overflow);
}

QELT_REFLECT_ENUM(VerticalWrapMode, "VerticalWrapMode") {
    e.value("Truncate", VerticalWrapMode::Truncate).value("Overflow", VerticalWrapMode::Overflow);
}

QELT_REFLECT_ENUM(FontStyle, "FontStyle") {
    e.value("Normal", FontStyle::Normal)
        .value("Bold", FontStyle::Bold)
        .value("Italic", FontStyle::Italic)
        .value("BoldAndItalic", FontStyle::BoldAndItalic);
}

QELT_REFLECT(Text) {
    cls.base<MaskableGraphic>();
    cls.component();
    // The getter hands out a raw pointer while Text holds a shared one, so the setter passes the
    // pointer through shareAsset() before calling setFont().
    cls.property(
        "font", [](const Text& t) { return t.font().get(); },
        [](Text& t, Font* font) { t.setFont(shareAsset(font)); });
    cls.property("text", &Text::text, &Text::setText);
    cls.property("fontSize", &Text::fontSize, &Text::setFontSize);
    cls.property("fontStyle", &Text::fontStyle, &Text::setFontStyle);
    cls.property("lineSpacing", &Text::lineSpacing, &Text::setLineSpacing);
    cls.property("alignment", &Text::alignment, &Text::setAlignment);
    cls.property("alignByGeometry", &Text::alignByGeometry, &Text::setAlignByGeometry);
    cls.property("horizontalOverflow", &Text::horizontalOverflow, &Text::setHorizontalOverflow);
    cls.property("verticalOverflow", &Text::verticalOverflow, &Text::setVerticalOverflow);
    cls.property("supportRichText", &Text::supportRichText, &Text::setSupportRichText);
    cls.property("resizeTextForBestFit", &Text::resizeTextForBestFit, &Text::setResizeTextForBestFit);
    cls.property("resizeTextMinSize", &Text::resizeTextMinSize, &Text::setResizeTextMinSize);
    cls.property("resizeTextMaxSize", &Text::resizeTextMaxSize, &Text::setResizeTextMaxSize);
    // The two preferred sizes have no setter, and each read runs a layout.
    cls.property("preferredWidth", &Text::preferredWidth);
    cls.property("preferredHeight", &Text::preferredHeight);
}

}  // namespace qelt
