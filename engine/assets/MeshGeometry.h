#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Vector3.h"

namespace qelt {

// The plain geometry of a mesh, for rooms that read a mesh without drawing it (colliders built
// from it): vertex positions and the triangles over them.
class MeshGeometry {
public:
    virtual ~MeshGeometry() = default;
    virtual const std::vector<Vector3>& vertices() const noexcept = 0;
    // Every triangle of the triangle sub-meshes, three vertex indices each.
    virtual std::vector<std::uint32_t> triangleIndices() const = 0;
};

}  // namespace qelt
