/*
 * Registers the render buffer handle as a value type for scripts, with its texture and depth flag
 * readable only.
 */
#include "engine/render/RenderBuffer.h"

#include "engine/core/reflect/Registry.h"
#include "engine/render/RenderTexture.h"

namespace qelt {

QELT_REFLECT(RenderBuffer) {
    cls.valueConstructor<>();
    cls.property("isDepth", [](const RenderBuffer& b) { return b.depth; });
    cls.property("texture", [](const RenderBuffer& b) { return b.texture; });
}

}  // namespace qelt
