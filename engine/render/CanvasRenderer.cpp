/*
 * Turns the graphics of UI canvases into draw calls, either over a whole target texture or inside
 * a camera's frame. Both entry points gather root canvases and hand them to one shared path, which
 * sorts them, adds their nested sorting groups and walks each group's graphics in draw order. A
 * mask pass sets scissor and stencil state around each graphic, then calls back to build its mesh
 * in world space and draw it. Text takes a detour through a per-face glyph atlas that rewrites its
 * texture coordinates. The count of draws doubles as the index of the reused mesh, so the two must
 * advance together.
 */
#include "engine/render/CanvasRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Camera.h"
#include "engine/render/GlyphAtlas.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FontFace.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/MaskableGraphic.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"

namespace qelt {

namespace {
// Past the scene's transparent queue: elements blend over what is drawn and write no depth.
constexpr int kOverlayQueue = 4000;

// The walk starts at the parent, so a graphic is not below itself; reaching a root without a match
// gives false.
bool isBelow(const Graphic& g, const Graphic& ancestor) {
    for (const GameObject* go = g.gameObject()->parent(); go; go = go->parent())
        if (go == ancestor.gameObject()) return true;
    return false;
}

// Clipping while one draw order is drawn: rect masks cut with a scissor rectangle; masks raise
// the stencil value inside their graphic's shape for the elements below them, and lower it
// again (drawing the shape once more, colour off) when their subtree has been drawn.
class MaskPass {
public:
    // Relies on draw order visiting a mask's whole subtree before moving on: the first graphic
    // outside the innermost open mask closes it, and the loop goes on outwards until an enclosing
    // mask is found or none is left. Closing changes scissor and stencil state, so this graphic's
    // own state is set only afterwards.
    template <class Draw>
    void draw(Graphic& graphic, Draw&& drawOne) {
        while (!open_.empty() && !isBelow(graphic, *open_.back().graphic)) close(drawOne);
        auto* maskable = dynamic_cast<MaskableGraphic*>(&graphic);
        const bool clipped = maskable && maskable->maskable();
        const int level = clipped ? Mask::depthOf(graphic) : 0;
        scissorFor(graphic);
        if (Mask* mask = Mask::on(graphic)) {
            glEnable(GL_STENCIL_TEST);
            // A clipped mask nested in one other has level 1: it passes only where the stencil is
            // 1 and raises it to 2, so its shape is cut by the outer mask and the elements below
            // it test for 2.
            glStencilFunc(clipped && level > 0 ? GL_EQUAL : GL_ALWAYS, level, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
            // Colour writes go off but the draw still happens, because the shape has to reach the
            // stencil even when the mask's picture is hidden.
            if (!mask->showMaskGraphic()) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            drawOne(graphic);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            open_.push_back(Open{&graphic, clipped ? level + 1 : 1});
            return;
        }
        if (clipped && level > 0) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_EQUAL, level, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
        drawOne(graphic);
    }
    // Closes the masks still open when the draw order ends, innermost first, so each finds the
    // stencil value it left behind.
    template <class Draw>
    void finish(Draw&& drawOne) {
        while (!open_.empty()) close(drawOne);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
    }

private:
    struct Open {
        Graphic* graphic;
        // Stencil value inside the mask's shape once raised; closing tests for exactly this value.
        int level;
    };
    template <class Draw>
    void close(Draw&& drawOne) {
        const Open top = open_.back();
        open_.pop_back();
        // The same scissor as when the shape was raised, so the pixels lowered are the ones that
        // were raised.
        scissorFor(*top.graphic);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, top.level, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawOne(*top.graphic);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    static void scissorFor(const Graphic& graphic) {
        Rect clip;
        if (!RectMask2D::clipRectFor(graphic, clip)) {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        // Rounds outwards so partly covered edge pixels stay visible: xMin 10.4 and xMax 20.2 give
        // x = 10 and width 21 - 10 = 11. An empty or inverted rect is held at size 0, since
        // glScissor rejects negative sizes and would keep the previous rectangle.
        const auto x = static_cast<GLint>(std::floor(clip.xMin()));
        const auto y = static_cast<GLint>(std::floor(clip.yMin()));
        glScissor(x, y, std::max(0, static_cast<GLint>(std::ceil(clip.xMax())) - x),
                  std::max(0, static_cast<GLint>(std::ceil(clip.yMax())) - y));
    }
    std::vector<Open> open_;
};
}  // namespace

CanvasRenderer::CanvasRenderer() {
    GlyphAtlas::installFallbackFont();
}
// Defined here because destroying the atlases needs the complete GlyphAtlas type, which the header
// only declares.
CanvasRenderer::~CanvasRenderer() = default;

// Entries are keyed by raw address, which a new face can reuse after an old one dies. Sweeping
// expired entries and comparing the weak pointer keep the old atlas from serving the new face. The
// returned reference lasts until its face has expired and a later call sweeps the entry.
GlyphAtlas& CanvasRenderer::atlasFor(const std::shared_ptr<FontFace>& face) {
    std::erase_if(atlases_, [](const auto& item) { return item.second.face.expired(); });
    AtlasEntry& entry = atlases_[face.get()];
    if (!entry.atlas || entry.face.lock() != face) {
        entry.face = face;
        entry.atlas = std::make_unique<GlyphAtlas>(face);
    }
    return *entry.atlas;
}

// The shader is looked up once, when the material is made; without a shader both entry points draw
// nothing.
bool CanvasRenderer::prepareMaterial() {
    if (!material_) {
        material_ = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
        material_->setRenderQueue(kOverlayQueue);
    }
    return material_->shader() != nullptr;
}

int CanvasRenderer::render(RenderContext& context, const std::shared_ptr<RenderTexture>& target) {
    if (!target || !prepareMaterial()) return 0;
    Canvas::forceUpdateCanvases();
    std::vector<Canvas*> roots;
    for (Canvas* canvas : Canvas::activeCanvases())
        if (canvas->isActiveAndEnabled() && canvas->isRootCanvas() &&
            canvas->renderMode() != RenderMode::WorldSpace)
            roots.push_back(canvas);
    if (roots.empty()) return 0;

    const auto w = static_cast<float>(target->width());
    const auto h = static_cast<float>(target->height());
    context.setRenderTarget(target);
    context.setViewport(Rect(0.0f, 0.0f, w, h));
    // The interface lies over the scene whatever depth the scene left.
    context.clear(true, false, Color::clear);
    // Unmasked content counts as level 0, so the stencil must start at 0. The write mask also
    // limits glClear, hence all eight bits are enabled first.
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(GL_STENCIL_BUFFER_BIT);
    // One unit is one pixel with the origin at the bottom left: on a 1920 by 1080 target, (960,
    // 540) is the centre. The wide z range keeps elements that are rotated or moved in depth from
    // being cut off.
    context.setViewProjection(Matrix4x4::identity, Matrix4x4::ortho(0.0f, w, 0.0f, h, -10000.0f, 10000.0f));
    return drawCanvases(context, roots);
}

int CanvasRenderer::renderWorldSpace(RenderContext& context, Camera& camera) {
    // A canvas on layer 5 needs bit 32 in the culling mask; the mask -1 has every bit set and
    // takes all layers.
    std::vector<Canvas*> roots;
    for (Canvas* canvas : Canvas::activeCanvases())
        if (canvas->isActiveAndEnabled() && canvas->isRootCanvas() &&
            canvas->renderMode() == RenderMode::WorldSpace &&
            (camera.cullingMask() & (1 << canvas->gameObject()->layer())) != 0)
            roots.push_back(canvas);
    if (roots.empty() || !prepareMaterial()) return 0;
    // Runs after the early return, so a camera that sees no canvas does not pay for a layout
    // update here. Target, viewport and matrices are left as the caller bound them.
    Canvas::forceUpdateCanvases();
    return drawCanvases(context, roots);
}

int CanvasRenderer::drawCanvases(RenderContext& context, std::vector<Canvas*>& roots) {
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
    int drawn = 0;
    for (Canvas* root : roots) {
        const float scale = root->scaleFactor();
        // Nested canvases with sorting of their own draw after their parent's elements, in order.
        std::vector<Canvas*> groups{root};
        for (Canvas* canvas : Canvas::activeCanvases())
            if (canvas != root && canvas->isActiveAndEnabled() && canvas->rootCanvas() == root &&
                canvas->sortingRoot() == canvas)
                groups.push_back(canvas);
        // The root stays first whatever its order: nested orders 5 and -2 under it draw as root,
        // -2, 5. Equal orders keep the order of the active canvas list.
        std::stable_sort(groups.begin() + 1, groups.end(),
                         [](Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
        for (Canvas* group : groups) {
            MaskPass masks;
            for (Graphic* graphic : group->graphicsInDrawOrder())
                masks.draw(*graphic, [&](Graphic& g) {
                    // The slot advances only after a successful draw, so an element that draws
                    // nothing leaves its mesh slot to the next one.
                    if (drawGraphic(context, g, scale, static_cast<std::size_t>(drawn))) ++drawn;
                });
            // These closing redraws leave the count alone and share the slot after the last
            // counted draw, refilled each time.
            masks.finish(
                [&](Graphic& g) { drawGraphic(context, g, scale, static_cast<std::size_t>(drawn)); });
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    return drawn;
}

bool CanvasRenderer::mapGlyphs(Text& text, float scaleFactor, std::vector<Vector2>& uvs,
                               std::vector<std::uint32_t>& indices, std::shared_ptr<Texture2D>& texture) {
    GlyphAtlas& atlas = atlasFor(FontFace::forFont(text.font()));
    texture = atlas.texture();
    // A lookup can empty the atlas to make room, which invalidates rectangles already written to
    // earlier quads. Comparing generations at the end detects this.
    const int generation = atlas.generation();
    const TextGenerator& layout = text.cachedTextGenerator();
    const int characters = layout.characterCountVisible();
    std::vector<std::uint32_t> kept;
    kept.reserve(indices.size());
    // Character i is quad i; mesh effects append copies of the whole run, so quads past the
    // characters repeat them.
    const std::size_t quads = uvs.size() / 4;
    for (std::size_t q = 0; q < quads && characters > 0; ++q) {
        // With 3 characters and 6 quads, quad 4 is the copy of character 1. The loop condition
        // keeps a zero character count out of this modulo.
        const int c = static_cast<int>(q % static_cast<std::size_t>(characters));
        // Glyphs are looked up at their size on screen: font size 14 at scale 1.5 asks for 21
        // pixels, and tiny text is held at 1.
        const int pixels = std::max(
            1, static_cast<int>(std::lround(static_cast<float>(layout.characterFontSize(c)) * scaleFactor)));
        Vector4 rect;
        if (!atlas.find(layout.characterCodePoint(c), pixels, rect)) continue;
        for (std::size_t k = q * 4; k < q * 4 + 4; ++k)
            uvs[k] = Vector2(rect.x + uvs[k].x * (rect.z - rect.x), rect.y + uvs[k].y * (rect.w - rect.y));
        // Triangles are rebuilt from the quad number rather than copied, so quad 2 gives 8, 9, 10,
        // 10, 11, 8. A skipped quad keeps its vertices but no index refers to them.
        const auto base = static_cast<std::uint32_t>(q * 4);
        for (std::uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) kept.push_back(base + i);
    }
    indices = std::move(kept);
    return atlas.generation() == generation;
}

bool CanvasRenderer::drawGraphic(RenderContext& context, Graphic& graphic, float scaleFactor,
                                 std::size_t meshIndex) {
    const RectTransform* rt = graphic.rectTransform();
    if (rt == nullptr) return false;
    const UIMesh& ui = graphic.mesh();
    if (ui.vertices.empty() || ui.indices.empty()) return false;
    // Vertices are moved to world space here, which is why the draw below passes an identity model
    // matrix.
    const Matrix4x4 toWorld = rt->localToWorldMatrix();
    std::vector<Vector3> positions;
    std::vector<Color> colors;
    std::vector<Vector2> uvs;
    positions.reserve(ui.vertices.size());
    colors.reserve(ui.vertices.size());
    uvs.reserve(ui.vertices.size());
    for (const UIVertex& v : ui.vertices) {
        positions.push_back(toWorld.multiplyPoint3x4(v.position));
        colors.emplace_back(v.color);
        uvs.emplace_back(v.uv0.x, v.uv0.y);
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(ui.indices.size());
    for (int i : ui.indices) {
        // One index outside the vertex list drops the whole element, before any mesh is touched.
        if (i < 0 || static_cast<std::size_t>(i) >= ui.vertices.size()) return false;
        indices.push_back(static_cast<std::uint32_t>(i));
    }
    std::shared_ptr<Texture2D> texture = graphic.mainTexture();
    if (auto* text = dynamic_cast<Text*>(&graphic)) {
        // Text quads come four vertices a character; anything else cannot be matched to glyphs.
        if (ui.vertices.size() % 4 != 0) return false;
        // Mapping overwrites both coordinates and indices in place, so a second pass has to start
        // from the untouched quad values.
        const std::vector<Vector2> quadUVs = uvs;
        // One more pass after the atlas was emptied; a text with more glyphs than the atlas holds
        // would empty it on every pass, so it is drawn as the second pass leaves it.
        if (!mapGlyphs(*text, scaleFactor, uvs, indices, texture)) {
            uvs = quadUVs;
            indices.clear();
            for (int i : ui.indices) indices.push_back(static_cast<std::uint32_t>(i));
            mapGlyphs(*text, scaleFactor, uvs, indices, texture);
        }
        if (indices.empty()) return false;
    }
    // Slots start at 0 for each batch of canvases, so the screen and world-space passes refill the
    // same meshes.
    if (meshIndex >= meshes_.size()) meshes_.resize(meshIndex + 1);
    if (!meshes_[meshIndex]) meshes_[meshIndex] = std::make_shared<Mesh>("CanvasElement");
    Mesh& mesh = *meshes_[meshIndex];
    mesh.clear();
    mesh.setVertices(std::move(positions));
    mesh.setColors(std::move(colors));
    mesh.setUV(std::move(uvs));
    mesh.setTriangles(std::move(indices));
    MaterialPropertyBlock block;
    Color tint = graphic.canvasRendererColor();
    // Group alpha multiplies into the element's own: 0.8 in a group at 0.5 gives 0.4. Vertex
    // colours stay separate in the mesh.
    tint.a *= CanvasGroup::groupAlpha(graphic.gameObject());
    block.setColor("_Color", tint);
    block.setTexture("_MainTex", ShaderTexture{texture, nullptr, nullptr});
    // A graphic's own material is used only if it has a shader; otherwise the shared overlay
    // material steps in.
    Material& material =
        graphic.material() && graphic.material()->shader() ? *graphic.material() : *material_;
    return context.drawMesh(mesh, 0, &Matrix4x4::identity, 1, material, &block, false);
}

}  // namespace qelt
