#pragma once

#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Matrix4x4.h"

namespace qelt {

class Material;
class Mesh;
class Renderer;
class Transform;

// Static meshes merged into one mesh with one sub-mesh per material, in the space of a root
// object (world space without one). The member renderers keep their culling and visibility
// events; a camera that sees any of them draws the whole batch once instead of each member.
class StaticBatch {
public:
    StaticBatch(std::shared_ptr<Mesh> mesh, std::vector<std::shared_ptr<Material>> materials,
                Transform* root);

    const std::shared_ptr<Mesh>& mesh() const noexcept { return mesh_; }
    const std::vector<std::shared_ptr<Material>>& materials() const noexcept { return materials_; }
    Matrix4x4 localToWorldMatrix() const;

private:
    std::shared_ptr<Mesh> mesh_;
    std::vector<std::shared_ptr<Material>> materials_;
    Ref<Transform> root_;
    bool hasRoot_;
};

}  // namespace qelt
