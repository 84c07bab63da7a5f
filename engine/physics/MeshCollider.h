#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"

namespace qelt {

class MeshGeometry;

// A collider made of triangles (three indices into the vertices per triangle), in the object's
// local space. A convex one is the hull of the vertices and may carry a moving body; a concave
// one only stands still or moves kinematically, so a simulated body uses its hull instead.
class MeshCollider : public Collider {
    QELT_OBJECT(MeshCollider)
public:
    MeshCollider() = default;

    // Replaces the mesh; triangles that name a vertex out of range are dropped.
    void setMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& triangles() const { return triangles_; }
    // Takes the triangles of a mesh (one with geometry, such as the renderer's Mesh) as they are
    // now: a later change to the mesh reaches the collider when it is assigned again. Null clears
    // the shape; an object without geometry throws std::invalid_argument.
    void setSharedMesh(Object* mesh);
    Object* sharedMesh() const { return sharedMesh_.get(); }
    // Grows with every setMesh, so the world knows to rebuild the shape.
    std::uint32_t meshVersion() const { return version_; }

    bool convex = false;

private:
    Ref<Object> sharedMesh_;
    std::vector<Vector3> vertices_;
    std::vector<int> triangles_;
    std::uint32_t version_ = 0;
};

}  // namespace qelt
