#include "src/ui/CustomOutline.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/reflect/Registry.h"
#include "engine/ui/Graphic.h"

namespace qelt {

namespace {
// Offsets -n..n, the outermost ones pulled in to the exact distance.
std::vector<float> steps(float distance) {
    const float d = std::fabs(distance);
    const int n = static_cast<int>(std::ceil(d));
    std::vector<float> out;
    for (int i = -n; i <= n; ++i) {
        if (static_cast<float>(std::abs(i)) <= d) out.push_back(static_cast<float>(i));
        else out.push_back(i > 0 ? d : -d);
    }
    return out;
}
} // namespace

void CustomOutline::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled() || vh.currentVertCount() == 0) return;
    const std::vector<UIVertex> vertices = vh.vertices();
    const std::vector<int> indices = vh.indices();
    const Color32 solid = effectColor.toColor32();
    VertexHelper& out = vh;
    out.clear();
    // The copies keep the element's own vertex and triangle layout (four corners a glyph), so
    // the triangle stream is the usual one and a text's copies map to its glyphs.
    auto append = [&](float dx, float dy, bool copy) {
        const int base = out.currentVertCount();
        for (const UIVertex& src : vertices) {
            UIVertex v = src;
            if (copy) {
                v.position.x += dx;
                v.position.y += dy;
                if (useGraphicAlpha) {
                    const Color c = effectColor * Color(src.color);
                    v.color = c.toColor32();
                } else {
                    v.color = solid;
                }
            }
            out.addVert(v);
        }
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) out.addTriangle(base + indices[t], base + indices[t + 1], base + indices[t + 2]);
    };
    for (float x : steps(effectDistance.x))
        for (float y : steps(effectDistance.y))
            if (x != 0.0f || y != 0.0f) append(x, y, true);
    append(0.0f, 0.0f, false);
}

QELT_REFLECT(CustomOutline) {
    cls.base<BaseMeshEffect>();
    cls.component();
    cls.field("effectColor", &CustomOutline::effectColor);
    cls.field("effectDistance", &CustomOutline::effectDistance);
    cls.field("useGraphicAlpha", &CustomOutline::useGraphicAlpha);
    cls.method("ModifyMesh", [](CustomOutline& o, VertexHelper* vh) {
        if (vh) o.ModifyMesh(*vh);
    });
}

} // namespace qelt
