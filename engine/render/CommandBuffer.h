#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/RenderTargetIdentifier.h"
#include "engine/render/RenderTexture.h"

namespace qelt {

class ComputeBuffer;
class Material;
class Mesh;
class Renderer;

// One recorded render command; which fields matter depends on `kind`.
struct RenderCommand {
    enum class Kind {
        SetRenderTarget,
        ClearRenderTarget,
        SetViewProjectionMatrices,
        DrawRenderer,
        DrawMesh,
        DrawMeshInstanced,
        DrawMeshInstancedIndirect,
        Blit,
        SetGlobalFloat,
        SetGlobalVector,
        SetGlobalMatrix,
        SetGlobalTexture,
        EnableShaderKeyword,
        DisableShaderKeyword,
        SetInvertCulling,
        GetTemporaryRT,
        ReleaseTemporaryRT,
        SetRenderTargets,
    };

    Kind kind;
    RenderTargetIdentifier target;
    RenderTargetIdentifier source;                // also the depth target of SetRenderTargets
    std::vector<RenderTargetIdentifier> targets;  // the colour targets of SetRenderTargets
    bool clearDepth = false;
    bool clearColor = false;
    bool flag = false;
    Color color;
    Matrix4x4 view;
    Matrix4x4 projection;
    Ref<Renderer> renderer;
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    int subMesh = 0;
    int pass = 0;
    std::vector<Matrix4x4> matrices;
    int count = 0;  // instances; the argument offset of indirect draws
    std::shared_ptr<ComputeBuffer> buffer;
    MaterialPropertyBlock properties;
    int nameId = -1;
    float value = 0.0f;
    Vector4 vector;
    std::string keyword;
    int width = 0;
    int height = 0;
    int depthBits = 0;
    RenderTexture::Format format = RenderTexture::Format::ARGB32;

    // "DrawMesh Cube material=Qelt/Lit submesh=0" and the like, for tests and tools.
    std::string describe() const;
};

// A list of render commands recorded once and run whenever its camera reaches the point it is
// attached to (or at once through the render context). Recording keeps its arguments: a later
// change to a matrix array does not change a recorded draw.
class CommandBuffer : public Object {
    QELT_OBJECT(CommandBuffer)
public:
    // The per-draw instance limit of instanced draws.
    static constexpr int MaxInstances = 1023;

    explicit CommandBuffer(std::string name = {});

    const std::vector<RenderCommand>& commands() const noexcept { return commands_; }
    std::size_t sizeInCommands() const noexcept { return commands_.size(); }
    void clear() { commands_.clear(); }

    void setRenderTarget(RenderTargetIdentifier target);
    // Several colour targets at once (fragment output i into colour target i) and the depth
    // buffer of `depth`. Throws std::invalid_argument for no colour targets, more than the device
    // draws into, or textures of different sizes; temporaries are checked when the list runs,
    // which then reports on the console and draws nothing until the next target is set.
    void setRenderTarget(std::vector<RenderTargetIdentifier> colors, RenderTargetIdentifier depth);
    void clearRenderTarget(bool clearDepth, bool clearColor, const Color& background);
    void setViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection);
    void drawRenderer(Renderer* renderer, std::shared_ptr<Material> material, int subMesh = 0, int pass = 0);
    void drawMesh(std::shared_ptr<Mesh> mesh, const Matrix4x4& matrix, std::shared_ptr<Material> material,
                  int subMesh = 0, int pass = 0, const MaterialPropertyBlock* properties = nullptr);
    // Draws the first `count` matrices (all when negative); throws std::invalid_argument above
    // MaxInstances or beyond the array.
    void drawMeshInstanced(std::shared_ptr<Mesh> mesh, int subMesh, std::shared_ptr<Material> material,
                           int pass, const std::vector<Matrix4x4>& matrices, int count = -1,
                           const MaterialPropertyBlock* properties = nullptr);
    // One draw whose index and instance counts the GPU reads from `arguments` (an argument buffer)
    // at byte `argumentsOffset` when the list runs; the shader finds its instances itself, in the
    // buffers of the property block, by gl_InstanceID.
    void drawMeshInstancedIndirect(std::shared_ptr<Mesh> mesh, int subMesh,
                                   std::shared_ptr<Material> material, int pass,
                                   std::shared_ptr<ComputeBuffer> arguments, int argumentsOffset = 0,
                                   const MaterialPropertyBlock* properties = nullptr);
    // Draws `source` over all of `destination` through the material's pass (the built-in copy
    // when null; every pass in order when `pass` is negative), which samples it as "_MainTex".
    // Throws std::invalid_argument for a pass the material's shader does not have.
    void blit(RenderTargetIdentifier source, RenderTargetIdentifier destination,
              std::shared_ptr<Material> material = nullptr, int pass = 0);
    void setGlobalFloat(std::string_view name, float value);
    void setGlobalVector(std::string_view name, const Vector4& value);
    void setGlobalColor(std::string_view name, const Color& value) {
        setGlobalVector(name, Vector4(value.r, value.g, value.b, value.a));
    }
    void setGlobalMatrix(std::string_view name, const Matrix4x4& value);
    void setGlobalTexture(std::string_view name, RenderTargetIdentifier texture);
    void enableShaderKeyword(std::string_view keyword);
    void disableShaderKeyword(std::string_view keyword);
    void setInvertCulling(bool invert);
    void getTemporaryRT(std::string_view name, int width, int height, int depthBits = 0,
                        RenderTexture::Format format = RenderTexture::Format::ARGB32);
    void releaseTemporaryRT(std::string_view name);

private:
    RenderCommand& add(RenderCommand::Kind kind);

    std::vector<RenderCommand> commands_;
};

}  // namespace qelt
