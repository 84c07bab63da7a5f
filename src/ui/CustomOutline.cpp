#include "src/ui/CustomOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/core/reflect/Registry.h"
#include "engine/ui/Graphic.h"

namespace qelt {

namespace {
// Offsets -n..n, the outermost ones pulled in to the exact distance; returns how many.
int steps(float distance, float* out, int capacity) {
    const float limit = static_cast<float>((capacity - 1) / 2);
    const float d = std::isfinite(distance) ? std::min(std::fabs(distance), limit) : 0.0f;
    const int n = static_cast<int>(std::ceil(d));
    int count = 0;
    for (int i = -n; i <= n; ++i)
        out[count++] = static_cast<float>(std::abs(i)) <= d ? static_cast<float>(i) : (i > 0 ? d : -d);
    return count;
}
}  // namespace

void CustomOutline::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled() || vh.currentVertCount() == 0) return;
    // Reaches beyond 32 units are clamped (65 steps a side already make 4,224 copies); a
    // distance that is not a number draws no outline.
    constexpr int kMaxSteps = 65;
    float xs[kMaxSteps], ys[kMaxSteps];
    const int nx = steps(effectDistance.x, xs, kMaxSteps);
    const int ny = steps(effectDistance.y, ys, kMaxSteps);
    const std::size_t copies = static_cast<std::size_t>(nx * ny - 1);
    if (copies == 0) return;
    std::vector<UIVertex>& vertices = vh.mutableVertices();
    std::vector<int>& indices = vh.mutableIndices();
    const std::size_t n = vertices.size();
    const std::size_t m = indices.size();
    // The copies keep the element's own vertex and triangle layout (four corners a glyph), so
    // the triangle stream is the usual one per copy and a text's copies map to its glyphs. The
    // element's own mesh moves to the end, drawn last, on top. Each list grows once and every
    // vertex is written once, in place.
    vertices.resize(n * (copies + 1));
    indices.resize(m * (copies + 1));
    UIVertex* base = vertices.data();
    int* tri = indices.data();
    const UIVertex* own = base + n * copies;
    std::copy_backward(base, base + n, base + n * (copies + 1));
    const int shift = static_cast<int>(n * copies);
    for (std::size_t t = 0; t < m; ++t) tri[m * copies + t] = tri[t] + shift;
    const Color32 solid = effectColor.toColor32();
    const Color tint = effectColor;
    std::size_t k = 0;
    for (int ix = 0; ix < nx; ++ix) {
        for (int iy = 0; iy < ny; ++iy) {
            const float dx = xs[ix], dy = ys[iy];
            if (dx == 0.0f && dy == 0.0f) continue;
            UIVertex* out = base + n * k;
            if (useGraphicAlpha) {
                for (std::size_t v = 0; v < n; ++v) {
                    out[v] = own[v];
                    out[v].position.x += dx;
                    out[v].position.y += dy;
                    out[v].color = (tint * Color(own[v].color)).toColor32();
                }
            } else {
                for (std::size_t v = 0; v < n; ++v) {
                    out[v] = own[v];
                    out[v].position.x += dx;
                    out[v].position.y += dy;
                    out[v].color = solid;
                }
            }
            const int offset = static_cast<int>(n * k) - shift;
            int* outTri = tri + m * k;
            const int* ownTri = tri + m * copies;
            for (std::size_t t = 0; t < m; ++t) outTri[t] = ownTri[t] + offset;
            ++k;
        }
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
