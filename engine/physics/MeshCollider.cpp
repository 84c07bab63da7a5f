/*
 * Holds a collider's triangles and keeps their indices within the vertex list. A direct setMesh
 * and a setSharedMesh that copies from a mesh object both end in setMesh, which filters the
 * indices and steps the version that tells the world to rebuild. A change to the arrays that
 * bypassed it would go unnoticed.
 */
#include "engine/physics/MeshCollider.h"

#include <stdexcept>
#include <utility>

#include "engine/assets/MeshGeometry.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

void MeshCollider::setMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
    const auto count = static_cast<long long>(vertices.size());
    std::vector<int> kept;
    kept.reserve(triangles.size());
    // Goes by whole triangles and stops before an incomplete one: with 7 indices it takes 0-2 and
    // 3-5, then 6 + 2 < 7 fails and the last index is left out.
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
        bool inRange = true;
        for (std::size_t k = 0; k < 3; ++k)
            inRange = inRange && triangles[i + k] >= 0 && triangles[i + k] < count;
        if (inRange)
            kept.insert(kept.end(), triangles.begin() + std::ptrdiff_t(i),
                        triangles.begin() + std::ptrdiff_t(i + 3));
    }
    vertices_ = std::move(vertices);
    triangles_ = std::move(kept);
    ++version_;
}

void MeshCollider::setSharedMesh(Object* mesh) {
    if (!mesh) {
        sharedMesh_ = nullptr;
        setMesh({}, {});
        return;
    }
    // Checked before anything is stored, so the throw below leaves the old shape and reference in
    // place.
    const auto* geometry = dynamic_cast<const MeshGeometry*>(mesh);
    if (!geometry) throw std::invalid_argument("MeshCollider: " + mesh->name() + " has no mesh geometry");
    const std::vector<std::uint32_t> indices = geometry->triangleIndices();
    std::vector<int> triangles;
    triangles.reserve(indices.size());
    // An index past what an int holds names no vertex: it becomes -1, which setMesh drops.
    for (std::uint32_t i : indices) triangles.push_back(i > 0x7fffffffu ? -1 : int(i));
    setMesh(geometry->vertices(), std::move(triangles));
    sharedMesh_ = mesh;
}

QELT_REFLECT(MeshCollider) {
    cls.base<Collider>();
    cls.component();
    cls.field("convex", &MeshCollider::convex);
    cls.method("SetMesh", &MeshCollider::setMesh);
    cls.property("sharedMesh", &MeshCollider::sharedMesh, &MeshCollider::setSharedMesh);
}

}  // namespace qelt
