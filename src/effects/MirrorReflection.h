#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/RenderTexture.h"
#include "src/effects/CommandCache.h"
#include "src/luahost/LuaBehaviour.h"

namespace qelt {

class Camera;
class CommandBuffer;
class Renderer;

// A planar mirror: per viewing camera, a command list that redraws only the listed renderers with the
// view mirrored in the surface plane and an oblique projection clipped at it, into a small square
// texture the surface's material samples as "_ReflectionTex". The script manager decides when to
// (re-)record a camera's list; the surface calls it every time a camera is about to draw it.
class MirrorReflection : public LuaBehaviour {
    QELT_OBJECT(MirrorReflection)
public:
    static constexpr const char* luaFuncName = "MirrorReflectionMgr.OnWillRenderObject";

    std::vector<Ref<Renderer>> Renderers;
    std::int32_t TextureSize = 256;
    std::int32_t Type = 0;

    // A fresh TextureSize-square target handed to the surface renderer.
    void Resize();
    void SetCommandCache(std::vector<CommandCache> commands);
    // Sets cmd's view and projection to the mirrored ones of `cam` and fills `planes` with their frustum.
    void GetModifiedMatrix(Camera* cam, std::array<Plane, 6>& planes, CommandBuffer* cmd);
    // Records (again, in place) the list of `cam`, attaching it before the camera's transparent pass
    // the first time. The cache must have been built (UpdateCommandCache or SetCommandCache).
    void AddCommandBuffer(Camera* cam);
    // Detaches every list, frees the texture and makes the surface reflect black.
    void RemoveCommandBuffers();
    void UpdateCommandCache();

    const std::shared_ptr<RenderTexture>& reflectionTexture() const noexcept { return _rtMirror; }
    const std::optional<std::vector<CommandCache>>& commandCache() const noexcept { return _commands; }
    // The list recorded for `cam`; null when none.
    std::shared_ptr<CommandBuffer> commandBufferFor(const Camera* cam) const;

protected:
    void onWillRenderObject(Component* camera) override;
    void onDestroy() override;

private:
    // The mirrored view, the oblique projection and the frustum planes of their product.
    void mirroredMatrices(const Camera& cam, Matrix4x4& view, Matrix4x4& projection,
                          std::array<Plane, 6>& planes) const;
    void bindReflection(ShaderTexture texture);

    std::shared_ptr<RenderTexture> _rtMirror;
    std::optional<MaterialPropertyBlock> _mpb;
    Ref<Renderer> _waterRenderer;
    std::optional<std::vector<std::pair<Ref<Camera>, std::shared_ptr<CommandBuffer>>>> _dic;
    std::optional<std::vector<CommandCache>> _commands;
    std::array<Plane, 6> _planes{};
};

}  // namespace qelt
