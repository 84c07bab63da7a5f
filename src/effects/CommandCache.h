#pragma once

#include <memory>

#include "engine/core/Object.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector4.h"

namespace qelt {

class Material;
class Renderer;
class Shader;

// One draw of a mirror's command list: a renderer's sub-mesh with its material, and the shader and
// world bounds the renderer had when the entry was made (mirrored renderers are expected to stay put).
class CommandCache {
public:
    Vector4 lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Ref<Renderer> renderer;
    std::shared_ptr<Material> mat;
    int subMeshIdx = 0;
    int shaderPass = 0;
    std::shared_ptr<Shader> shader;
    Bounds bounds;

    // An entry for sub-mesh `subMesh` of `renderer` drawn with `material`, taking its current
    // shader and bounds.
    static CommandCache make(Renderer* renderer, std::shared_ptr<Material> material, int subMesh,
                             const Vector4& lightmapScaleOffset);
};

}  // namespace qelt
