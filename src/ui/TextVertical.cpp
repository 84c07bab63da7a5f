/*
 * Moves the glyph quads of a laid-out text into columns. ModifyMesh derives the steps and the
 * first glyph's centre from font size, rect and pivot, then walks the generator's lines and has
 * modifyText shift each character's quad. lineSpacing, textSpacing and both offsets are recomputed
 * on each run, so only spacing and textDir work as inputs.
 */
#include "src/ui/TextVertical.h"

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Text.h"

namespace qelt {

void TextVertical::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    auto* text = gameObject()->getComponent<Text>();
    auto* rt = dynamic_cast<RectTransform*>(transform());
    if (!text || !rt) return;
    const auto fontSize = static_cast<float>(text->fontSize());
    lineSpacing = text->lineSpacing() * fontSize;
    textSpacing = spacing * fontSize;
    const int flag = textDir == TextDir::从左到右 ? 1 : -1;
    const Rect r = rt->rect();
    const Vector2 pivot = rt->pivot();
    // Offsets are relative to the pivot, half a font size in from the edge. Width 200, pivot 0.5
    // and font size 20 give 100 - 10 = 90 on the right or -100 + 10 = -90 on the left.
    xOffset = flag < 0 ? r.width * (1.0f - pivot.x) - fontSize * 0.5f
                       : r.width * (0.0f - pivot.x) + fontSize * 0.5f;
    yOffset = r.height * (1.0f - pivot.y) - fontSize * 0.5f;
    const TextGenerator& layout = text->cachedTextGenerator();
    const auto& lines = layout.lines();
    const int visible = layout.characterCountVisible();
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const int first = lines[l].startCharIdx;
        // Lines starting at 0 and 5 with 8 visible characters make columns of 5 and 3 glyphs.
        const int end = l + 1 < lines.size() ? lines[l + 1].startCharIdx : visible;
        for (int c = first; c < end; ++c) modifyText(vh, c, c - first, static_cast<int>(l), flag);
    }
}

void TextVertical::modifyText(VertexHelper& vh, int i, int charYPos, int charXPos, int flag) {
    // Character i owns vertices 4i to 4i + 3; one without a full quad is skipped.
    if (4 * i + 3 >= vh.currentVertCount()) return;
    UIVertex q[4];
    for (int k = 0; k < 4; ++k) vh.populateUIVertex(q[k], 4 * i + k);
    // Corners 0 and 2 are opposite, so their midpoint is the centre. Moving all four corners by
    // one vector keeps the glyph's size and shape.
    const Vector3 c = (q[0].position + q[2].position) * 0.5f;
    const Vector3 move(xOffset + lineSpacing * static_cast<float>(charXPos) * static_cast<float>(flag) - c.x,
                       yOffset - textSpacing * static_cast<float>(charYPos) - c.y, -c.z);
    for (int k = 0; k < 4; ++k) {
        q[k].position = q[k].position + move;
        vh.setUIVertex(q[k], 4 * i + k);
    }
}

QELT_REFLECT_ENUM(TextDir, "TextDir") {
    e.value("从右到左", TextDir::从右到左);
    e.value("从左到右", TextDir::从左到右);
}

QELT_REFLECT(TextVertical) {
    cls.base<BaseMeshEffect>();
    cls.component();
    cls.field("spacing", &TextVertical::spacing);
    cls.field("textDir", &TextVertical::textDir);
    cls.field("lineSpacing", &TextVertical::lineSpacing);
    cls.field("textSpacing", &TextVertical::textSpacing);
    cls.field("xOffset", &TextVertical::xOffset);
    cls.field("yOffset", &TextVertical::yOffset);
}

}  // namespace qelt
