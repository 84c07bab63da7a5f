#include "engine/ui/Text.h"

#include "engine/assets/Font.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/SharedAsset.h"

namespace qelt {

void Text::textChanged() {
    layoutValid_ = false;
    // Its preferred size may have changed: the layout that holds it (or its fitter) reruns.
    setLayoutDirty();
}

void Text::setFont(std::shared_ptr<Font> font) {
    if (font_ == font) return;
    font_ = std::move(font);
    textChanged();
}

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

const TextGenerator& Text::cachedTextGenerator() {
    const Rect r = pixelAdjustedRect();
    if (!layoutValid_ || !(r == layoutRect_)) {
        generator_.populate(text_, getGenerationSettings(r.size()));
        layoutRect_ = r;
        layoutValid_ = true;
    }
    return generator_;
}

std::vector<std::string> Text::lineTexts() {
    const TextGenerator& g = cachedTextGenerator();
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(g.lineCount()));
    for (int i = 0; i < g.lineCount(); ++i) out.push_back(g.lineText(i));
    return out;
}

float Text::preferredWidth() {
    return measure_.getPreferredWidth(text_, getGenerationSettings(Vector2::zero));
}

float Text::preferredHeight() {
    return measure_.getPreferredHeight(text_,
                                       getGenerationSettings(Vector2(pixelAdjustedRect().width, 0.0f)));
}

void Text::onPopulateMesh(VertexHelper& helper) {
    helper.clear();
    // The colour may have changed since the last layout; vertices take the current one.
    layoutValid_ = false;
    const TextGenerator& g = cachedTextGenerator();
    const std::vector<UIVertex>& verts = g.verts();
    for (std::size_t q = 0; q + 3 < verts.size(); q += 4) {
        const int start = helper.currentVertCount();
        for (std::size_t k = 0; k < 4; ++k) helper.addVert(verts[q + k]);
        helper.addTriangle(start, start + 1, start + 2);
        helper.addTriangle(start + 2, start + 3, start);
    }
}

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
    cls.property("preferredWidth", &Text::preferredWidth);
    cls.property("preferredHeight", &Text::preferredHeight);
}

}  // namespace qelt
