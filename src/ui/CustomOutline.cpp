#include "src/ui/CustomOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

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
        if (static_cast<float>(std::abs(i)) <= d)
            out.push_back(static_cast<float>(i));
        else
            out.push_back(i > 0 ? d : -d);
    }
    return out;
}
}  // namespace

void CustomOutline::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled() || vh.currentVertCount() == 0) return;
    std::vector<std::pair<float, float>> offsets;
    for (float x : steps(effectDistance.x))
        for (float y : steps(effectDistance.y))
            if (x != 0.0f || y != 0.0f) offsets.emplace_back(x, y);
    if (offsets.empty()) return;
    std::vector<UIVertex>& vertices = vh.mutableVertices();
    std::vector<int>& indices = vh.mutableIndices();
    const std::size_t n = vertices.size();
    const std::size_t m = indices.size();
    const std::size_t copies = offsets.size();
    // The copies keep the element's own vertex and triangle layout (four corners a glyph), so
    // the triangle stream is the usual one per copy and a text's copies map to its glyphs. The
    // element's own mesh moves to the end, drawn last, on top.
    vertices.resize(n * (copies + 1));
    indices.resize(m * (copies + 1));
    std::copy(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(n),
              vertices.begin() + static_cast<std::ptrdiff_t>(n * copies));
    for (std::size_t t = 0; t < m; ++t) indices[m * copies + t] = indices[t] + static_cast<int>(n * copies);
    const Color32 solid = effectColor.toColor32();
    const UIVertex* own = vertices.data() + n * copies;
    for (std::size_t k = 0; k < copies; ++k) {
        UIVertex* out = vertices.data() + n * k;
        const float dx = offsets[k].first, dy = offsets[k].second;
        for (std::size_t v = 0; v < n; ++v) {
            out[v] = own[v];
            out[v].position.x += dx;
            out[v].position.y += dy;
            out[v].color = useGraphicAlpha ? (effectColor * Color(own[v].color)).toColor32() : solid;
        }
        const int base = static_cast<int>(n * k);
        for (std::size_t t = 0; t < m; ++t)
            indices[m * k + t] = indices[m * copies + t] - static_cast<int>(n * copies) + base;
    }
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

}  // namespace qelt
