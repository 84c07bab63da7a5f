#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTargetIdentifier.h"
#include "engine/render/RenderTargetSet.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace qelt {

class Camera;
class ComputeBuffer;
class Material;
class MaterialPropertyBlock;
class Mesh;
class Renderer;

// The drawing state of the one graphics device: the bound target and viewport, the view and
// projection, culling, the lights of the camera being drawn, and the temporary textures of the
// command lists that run. Cameras and command lists draw through it; tests and tools may too.
class RenderContext {
public:
    // Null when no graphics device can be opened (GraphicsDevice::error() says why).
    static RenderContext* get();

    // The texture standing in for the screen in headless runs: what cameras without a target
    // draw into and what frame capture reads. Resized (and cleared) when the size changes.
    const std::shared_ptr<RenderTexture>& screen(int width, int height);
    const std::shared_ptr<RenderTexture>& screen() const noexcept { return screen_; }

    // Binds the camera's target and viewport, its matrices and lights.
    void beginCamera(Camera& camera);
    void endCamera();

    void setRenderTarget(const RenderTargetIdentifier& target);
    void setRenderTarget(const std::shared_ptr<RenderTexture>& target);
    // Draws into every colour texture of the set at once; false (the error on the console) when
    // the device refuses them, and then nothing is bound.
    bool setRenderTargets(const std::shared_ptr<RenderTargetSet>& targets);
    // The same for the targets a command list names, resolved now (temporaries included).
    bool setRenderTargets(const std::vector<RenderTargetIdentifier>& colors,
                          const RenderTargetIdentifier& depth);
    void setViewport(const Rect& pixels);
    void clear(bool depth, bool color, const Color& background);
    void setViewProjection(const Matrix4x4& view, const Matrix4x4& projection);
    const Matrix4x4& view() const noexcept { return view_; }
    const Matrix4x4& projection() const noexcept { return projection_; }
    void setInvertCulling(bool invert) { invertCulling_ = invert; }

    // One draw of a sub-mesh; with `instanced`, one instanced draw of `count` matrices. False when
    // nothing could be drawn (no shader variant, empty sub-mesh).
    // `pass` picks the pass of a shader with several (0 for the others).
    bool drawMesh(Mesh& mesh, int subMesh, const Matrix4x4* matrices, int count, Material& material,
                  const MaterialPropertyBlock* block, bool instanced, int pass = 0);
    // One indexed draw whose counts come from the five words at `argumentsOffset` of an
    // argument buffer; false when the offset leaves the buffer or nothing could be drawn.
    bool drawMeshIndirect(Mesh& mesh, int subMesh, Material& material, const MaterialPropertyBlock* block,
                          const ComputeBuffer& arguments, int argumentsOffset);
    // Sub-mesh `subMesh` (every sub-mesh when negative) of the renderer, with `material` or the
    // renderer's own materials when null.
    void drawRenderer(Renderer& renderer, Material* material, int subMesh, int pass = 0);
    // Draws a full-screen triangle into `destination` through the material's pass (every pass in
    // order when negative; the built-in copy when there is no material), which samples `source`
    // as "_MainTex".
    void blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
              Material* material, int pass = 0);
    void execute(const CommandBuffer& list);

    // Draw calls since the last resetStats().
    int drawCalls() const noexcept { return drawCalls_; }
    void resetStats() { drawCalls_ = 0; }

private:
    RenderContext() = default;
    std::shared_ptr<RenderTexture> resolve(const RenderTargetIdentifier& target) const;
    // Reports why targets could not be bound and leaves none bound; false.
    bool unbind(const std::string& why);
    // Binds the variant, its properties and the draw state; null when nothing can be drawn.
    const Shader::Variant* prepareDraw(Mesh& mesh, int subMesh, Material& material,
                                       const MaterialPropertyBlock* block, bool instanced, int pass = 0);
    // True when a draw now writes into the texture (sampling it then would read and write one texture).
    bool drawsInto(const RenderTexture* texture) const;
    void setDrawState(bool transparent);
    void drawElements(Mesh& mesh, const Mesh::SubMesh& sm, unsigned mode, const Shader::Variant& variant,
                      const Matrix4x4* matrices, int count, bool instanced);
    void bindProperties(const Shader::Variant& variant, Material& material,
                        const MaterialPropertyBlock* block);

    std::shared_ptr<RenderTexture> screen_;
    std::shared_ptr<RenderTexture> cameraTarget_;
    std::shared_ptr<RenderTexture> current_;
    // The set bound now (current_ is then its first colour texture) and the camera's own.
    std::shared_ptr<RenderTargetSet> currentSet_;
    std::shared_ptr<RenderTargetSet> cameraTargets_;
    // Sets that command lists bound, kept so that their framebuffers are made once.
    std::vector<std::shared_ptr<RenderTargetSet>> listSets_;
    std::map<int, std::shared_ptr<RenderTexture>> temporaries_;
    Camera* camera_ = nullptr;
    Matrix4x4 view_ = Matrix4x4::identity;
    Matrix4x4 projection_ = Matrix4x4::identity;
    bool invertCulling_ = false;
    bool blitting_ = false;
    int lightCount_ = 0;
    float lightPositions_[16] = {};
    float lightColors_[16] = {};
    std::shared_ptr<Mesh> blitTriangle_;
    int drawCalls_ = 0;
};

}  // namespace qelt
