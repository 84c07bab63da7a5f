/*
 * Recolours a mesh by vertex height: one pass finds the lowest and highest y, a second gives each
 * vertex the mix of bottomColor and topColor for its place between them. The setters call setDirty
 * after storing a colour, and the script properties go through them; C++ code that writes the
 * public fields directly skips that call.
 */
#include "src/ui/TextGradient.h"

#include <algorithm>
#include <cmath>

#include "engine/core/reflect/Registry.h"
#include "engine/math/Color.h"

namespace qelt {

namespace {
std::uint8_t blend(std::uint8_t a, std::uint8_t b, float t) {
    // The 0.5 makes the cast round to nearest: 0 to 255 at t = 0.5 gives 128. t must lie in 0 to 1
    // or the sum may not fit a byte.
    return static_cast<std::uint8_t>(static_cast<float>(a) +
                                     (static_cast<float>(b) - static_cast<float>(a)) * t + 0.5f);
}
}  // namespace

void TextGradient::SetTopColor(const Color32& color) {
    topColor = color;
    setDirty();
}

void TextGradient::SetBottomColor(const Color32& color) {
    bottomColor = color;
    setDirty();
}

void TextGradient::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled() || vh.currentVertCount() == 0) return;
    float minY = vh.vertices()[0].position.y;
    float maxY = minY;
    for (const UIVertex& v : vh.vertices()) {
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    const float range = maxY - minY;
    // With heights from 10 to 30, inv is 0.05 and a vertex at 25 gets t = 0.75. The clamp below
    // absorbs rounding that would push t past 1.
    const float inv = range > 0.0f ? 1.0f / range : 0.0f;
    for (UIVertex& v : vh.mutableVertices()) {
        // A flat mesh (one height) takes the top colour.
        const float t = range > 0.0f ? std::clamp((v.position.y - minY) * inv, 0.0f, 1.0f) : 1.0f;
        v.color = Color32{blend(bottomColor.r, topColor.r, t), blend(bottomColor.g, topColor.g, t),
                          blend(bottomColor.b, topColor.b, t), blend(bottomColor.a, topColor.a, t)};
    }
}

QELT_REFLECT(TextGradient) {
    cls.base<BaseMeshEffect>();
    cls.component();
    cls.property(
        "topColor", [](const TextGradient& g) { return Color(g.topColor); },
        [](TextGradient& g, const Color& c) { g.SetTopColor(c.toColor32()); });
    cls.property(
        "bottomColor", [](const TextGradient& g) { return Color(g.bottomColor); },
        [](TextGradient& g, const Color& c) { g.SetBottomColor(c.toColor32()); });
    cls.method("SetTopColor", [](TextGradient& g, const Color& c) { g.SetTopColor(c.toColor32()); });
    cls.method("GetTopColor", [](const TextGradient& g) { return Color(g.GetTopColor()); });
    cls.method("SetBottomColor", [](TextGradient& g, const Color& c) { g.SetBottomColor(c.toColor32()); });
    cls.method("GetBottomColor", [](const TextGradient& g) { return Color(g.GetBottomColor()); });
}

}  // namespace qelt
