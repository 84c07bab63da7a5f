#pragma once

#include <memory>
#include <string_view>

#include "engine/render/BuiltinRenderTextureType.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ShaderPropertySet.h"

namespace qelt {

// Where a command list draws or reads: the rendering camera's own target, a render texture, or a
// texture named by a property id: the temporary texture the list made under it (getTemporaryRT),
// else the render texture set as that global shader property.
struct RenderTargetIdentifier {
    enum class Kind { CameraTarget, Texture, Temporary };

    Kind kind = Kind::CameraTarget;
    std::shared_ptr<RenderTexture> texture;
    int nameId = -1;

    RenderTargetIdentifier() = default;
    RenderTargetIdentifier(std::shared_ptr<RenderTexture> t) : kind(Kind::Texture), texture(std::move(t)) {}
    RenderTargetIdentifier(BuiltinRenderTextureType) {}
    static RenderTargetIdentifier cameraTarget() { return {}; }
    static RenderTargetIdentifier temporary(int id) {
        RenderTargetIdentifier r;
        r.kind = Kind::Temporary;
        r.nameId = id;
        return r;
    }
    static RenderTargetIdentifier temporary(std::string_view name) {
        return temporary(ShaderPropertySet::propertyToID(name));
    }
};

}  // namespace qelt
