#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/Vector2.h"

namespace qelt {

class Camera;
class Canvas;
class FontFace;
class Graphic;
class GlyphAtlas;
class Material;
class Mesh;
class RenderContext;
class RenderTexture;
class Text;
class Texture2D;

// Draws the interface: every enabled root canvas in a screen-space mode over what the cameras
// drew, in sorting order, each element of its draw order as its mesh with its colour and
// texture (images and raw images their pictures, text its glyphs from a FreeType atlas).
// Canvas world units are screen pixels, so one pixel projection covers them all. World-space
// canvases are drawn by the cameras whose culling mask holds their layer, with the camera's view,
// depth-tested against the scene (and writing no depth), after its transparent renderers.
class CanvasRenderer {
public:
    CanvasRenderer();
    ~CanvasRenderer();
    CanvasRenderer(const CanvasRenderer&) = delete;
    CanvasRenderer& operator=(const CanvasRenderer&) = delete;

    // Draws into `target` (the screen texture); the number of elements drawn.
    int render(RenderContext& context, const std::shared_ptr<RenderTexture>& target);
    // Draws the world-space canvases `camera` sees into its bound target; the number of elements.
    int renderWorldSpace(RenderContext& context, Camera& camera);

    // The atlas of a face's glyphs (made on first use, kept while the face lives).
    GlyphAtlas& atlasFor(const std::shared_ptr<FontFace>& face);

private:
    bool prepareMaterial();
    // Elements of the root canvases in order, nested sorting groups after their parent's elements.
    int drawCanvases(RenderContext& context, std::vector<Canvas*>& roots);
    bool drawGraphic(RenderContext& context, Graphic& graphic, float scaleFactor, std::size_t meshIndex);
    // Moves each glyph quad's texture coordinates into the atlas, and drops quads without a
    // glyph picture; false when the atlas was emptied meanwhile (the caller maps again).
    bool mapGlyphs(Text& text, float scaleFactor, std::vector<Vector2>& uvs,
                   std::vector<std::uint32_t>& indices, std::shared_ptr<Texture2D>& texture);

    struct AtlasEntry {
        std::weak_ptr<FontFace> face;
        std::unique_ptr<GlyphAtlas> atlas;
    };
    std::unordered_map<const FontFace*, AtlasEntry> atlases_;
    std::shared_ptr<Material> material_;
    // Meshes reused frame to frame, one per element drawn.
    std::vector<std::shared_ptr<Mesh>> meshes_;
};

}  // namespace qelt
