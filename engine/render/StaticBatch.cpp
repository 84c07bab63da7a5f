#include "engine/render/StaticBatch.h"

#include "engine/core/Transform.h"

namespace qelt {

StaticBatch::StaticBatch(std::shared_ptr<Mesh> mesh, std::vector<std::shared_ptr<Material>> materials,
                         Transform* root)
    : mesh_(std::move(mesh)), materials_(std::move(materials)), root_(root), hasRoot_(root != nullptr) {}

Matrix4x4 StaticBatch::localToWorldMatrix() const {
    if (!hasRoot_) return Matrix4x4::identity;
    // A batch whose root is gone stays where it was last drawn from: at the origin of the world.
    Transform* root = root_.get();
    return root != nullptr ? root->localToWorldMatrix() : Matrix4x4::identity;
}

}  // namespace qelt
