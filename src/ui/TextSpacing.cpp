/*
 * Spreads glyphs apart by shifting each quad right in proportion to its index. Positions are read
 * from the expanded triangle stream and written to the vertex buffer, which must hold four
 * vertices per glyph in text order.
 */
#include "src/ui/TextSpacing.h"

#include "engine/core/reflect/Registry.h"
#include "engine/ui/Graphic.h"

namespace qelt {

void TextSpacing::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled() || vh.currentVertCount() == 0) return;
    std::vector<UIVertex> stream;
    vh.getUIVertexStream(stream);
    // The first glyph fills six entries and does not move, so shorter streams need no work.
    if (stream.size() < 7) return;
    // Stream entries come six a glyph (quad corners 0, 1, 2, 2, 3, 0); four of them are distinct.
    for (std::size_t s = 6; s < stream.size(); ++s) {
        const std::size_t glyph = s / 6;
        const std::size_t corner = s % 6;
        if (corner != 0 && corner != 1 && corner != 2 && corner != 4) continue;
        UIVertex v = stream[s];
        v.position.x += _textSpacing * static_cast<float>(glyph);
        // Entry 16 is corner 4 of glyph 2 and lands on vertex 4 * 2 + 3 = 11.
        const std::size_t target = corner < 3 ? corner + 4 * glyph : 4 * glyph + 3;
        if (target < static_cast<std::size_t>(vh.currentVertCount()))
            vh.setUIVertex(v, static_cast<int>(target));
    }
}

QELT_REFLECT(TextSpacing) {
    cls.base<BaseMeshEffect>();
    cls.component();
    cls.property(
        "_textSpacing", [](const TextSpacing& t) { return t._textSpacing; },
        [](TextSpacing& t, float v) {
            t._textSpacing = v;
            if (Graphic* g = t.graphic()) g->setVerticesDirty();
        });
}

}  // namespace qelt
