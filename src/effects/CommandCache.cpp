/*
 * Builds one draw entry from a renderer, a material and a sub-mesh index. Shader and bounds are
 * read once while the entry is made, so a later change to the renderer's bounds or the material's
 * shader does not reach it.
 */
#include "src/effects/CommandCache.h"

#include "engine/core/reflect/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace qelt {

CommandCache CommandCache::make(Renderer* renderer, std::shared_ptr<Material> material, int subMesh,
                                const Vector4& lightmapScaleOffset) {
    CommandCache entry;
    entry.lightmapScaleOffset = lightmapScaleOffset;
    entry.renderer = renderer;
    // Must come before the move below, which leaves `material` empty.
    entry.shader = material ? material->shader() : nullptr;
    entry.mat = std::move(material);
    entry.subMeshIdx = subMesh;
    entry.shaderPass = 0;
    // Without a renderer the bounds keep their default value.
    if (renderer != nullptr) entry.bounds = renderer->bounds();
    return entry;
}

QELT_REFLECT(CommandCache) {
    cls.constructor<>();
    cls.field("lightmapScaleOffset", &CommandCache::lightmapScaleOffset);
    cls.field("renderer", &CommandCache::renderer);
    cls.field("mat", &CommandCache::mat);
    cls.field("subMeshIdx", &CommandCache::subMeshIdx);
    cls.field("shaderPass", &CommandCache::shaderPass);
    cls.field("shader", &CommandCache::shader);
    cls.field("bounds", &CommandCache::bounds);
}

}  // namespace qelt
