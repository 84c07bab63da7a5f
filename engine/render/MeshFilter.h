#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace qelt {

// Holds the mesh that the MeshRenderer of the same scene object draws.
class MeshFilter : public Component {
    QELT_OBJECT(MeshFilter)
public:
    const std::shared_ptr<Mesh>& sharedMesh() const noexcept { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

private:
    std::shared_ptr<Mesh> mesh_;
};

}  // namespace qelt
