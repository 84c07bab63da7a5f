/*
 * Declares the text element: its properties, the cached layout that is drawn, and the queries for
 * lines and preferred sizes. Setters that change the text or its format invalidate the cache, and
 * cachedTextGenerator() refills it on demand. That is why the queries that need a layout are not
 * const.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/MaskableGraphic.h"
#include "engine/ui/TextGenerator.h"

namespace qelt {

class Font;

// An element that shows a text laid out in its rectangle (see TextGenerator).
class Text : public MaskableGraphic {
    QELT_OBJECT(Text)
public:
    Text() = default;

    const std::shared_ptr<Font>& font() const noexcept { return font_; }
    void setFont(std::shared_ptr<Font> font);
    const std::string& text() const noexcept { return text_; }
    void setText(std::string text);
    int fontSize() const noexcept { return fontSize_; }
    void setFontSize(int size);
    FontStyle fontStyle() const noexcept { return fontStyle_; }
    void setFontStyle(FontStyle style);
    float lineSpacing() const noexcept { return lineSpacing_; }
    void setLineSpacing(float spacing);
    TextAnchor alignment() const noexcept { return alignment_; }
    void setAlignment(TextAnchor anchor);
    bool alignByGeometry() const noexcept { return alignByGeometry_; }
    void setAlignByGeometry(bool value);
    HorizontalWrapMode horizontalOverflow() const noexcept { return horizontalOverflow_; }
    void setHorizontalOverflow(HorizontalWrapMode mode);
    VerticalWrapMode verticalOverflow() const noexcept { return verticalOverflow_; }
    void setVerticalOverflow(VerticalWrapMode mode);
    bool supportRichText() const noexcept { return richText_; }
    void setSupportRichText(bool value);
    bool resizeTextForBestFit() const noexcept { return bestFit_; }
    void setResizeTextForBestFit(bool value);
    int resizeTextMinSize() const noexcept { return bestFitMin_; }
    void setResizeTextMinSize(int size);
    int resizeTextMaxSize() const noexcept { return bestFitMax_; }
    void setResizeTextMaxSize(int size);

    // Bundles the current properties for a TextGenerator; only the extents come from the caller.
    TextGenerationSettings getGenerationSettings(const Vector2& extents) const;
    // The layout of the current text in the current rectangle.
    const TextGenerator& cachedTextGenerator();
    // The shown lines' texts, in order (what a reader of the screen sees).
    std::vector<std::string> lineTexts();
    // Width of the widest line with no wrapping, at fontSize() even when best fit is on.
    float preferredWidth();
    // Height of all lines when wrapped to the rectangle's current width, unless horizontal
    // overflow is set.
    float preferredHeight();

protected:
    // Replaces the helper's whole content with the quads of the current layout.
    void onPopulateMesh(VertexHelper& helper) override;

private:
    void textChanged();

    std::shared_ptr<Font> font_;
    std::string text_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    float lineSpacing_ = 1.0f;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
    // The best-fit bounds have no effect while bestFit_ is false; while it is true, they replace
    // fontSize_.
    int bestFitMin_ = 10;
    int bestFitMax_ = 40;
    bool richText_ = true;
    bool bestFit_ = false;
    bool alignByGeometry_ = false;
    // Starts false, so the first request lays the text out whatever the rectangle and colour are.
    bool layoutValid_ = false;
    // The rectangle and colour of the last layout, meaningful once layoutValid_ has been set.
    Rect layoutRect_{};
    Color layoutColor_{};
    TextGenerator generator_;
    // Scratch generator for the preferred sizes. Measuring with generator_ would overwrite the
    // drawn layout while layoutValid_ still said it was current.
    TextGenerator measure_;
};

}  // namespace qelt
