/*
 * Registers the render target identifier and its built-in enum with the reflection registry. Each
 * constructor turns its argument into one of the identifier's kinds: nothing gives the camera
 * target, a texture itself, an id or a name a temporary. Unusable arguments throw
 * std::invalid_argument here, before a command list can hold them.
 */
#include "engine/render/RenderTargetIdentifier.h"

#include <stdexcept>
#include <string>

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT_ENUM(BuiltinRenderTextureType, "BuiltinRenderTextureType") {
    e.value("CameraTarget", BuiltinRenderTextureType::CameraTarget);
}

QELT_REFLECT(RenderTargetIdentifier) {
    // Without arguments: the camera's own target.
    cls.valueConstructor<>();
    cls.constructor([](std::shared_ptr<RenderTexture> texture) {
        if (!texture) throw std::invalid_argument("RenderTargetIdentifier: no render texture");
        return RenderTargetIdentifier(std::move(texture));
    });
    // A property id, or a BuiltinRenderTextureType value (negative).
    cls.constructor([](int id) {
        // Must come before the sign test, which would otherwise reject this negative value too.
        if (id == static_cast<int>(BuiltinRenderTextureType::CameraTarget)) return RenderTargetIdentifier();
        if (id < 0)
            throw std::invalid_argument("RenderTargetIdentifier: no built-in target " + std::to_string(id));
        return RenderTargetIdentifier::temporary(id);
    });
    cls.constructor([](const std::string& name) { return RenderTargetIdentifier::temporary(name); });
    cls.constant("CameraTarget", RenderTargetIdentifier());
    cls.property("isCameraTarget", [](const RenderTargetIdentifier& t) {
        return t.kind == RenderTargetIdentifier::Kind::CameraTarget;
    });
    // Stays -1 unless the identifier was made from a property id or name.
    cls.property("nameID", [](const RenderTargetIdentifier& t) { return t.nameId; });
    cls.property("texture", [](const RenderTargetIdentifier& t) { return t.texture; });
}

}  // namespace qelt
