#include "engine/physics/MeshCollider.h"

#include <utility>

#include "engine/core/reflect/Registry.h"

namespace qelt {

void MeshCollider::setMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
    const auto count = static_cast<long long>(vertices.size());
    std::vector<int> kept;
    kept.reserve(triangles.size());
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
        bool inRange = true;
        for (std::size_t k = 0; k < 3; ++k) inRange = inRange && triangles[i + k] >= 0 && triangles[i + k] < count;
        if (inRange) kept.insert(kept.end(), triangles.begin() + std::ptrdiff_t(i), triangles.begin() + std::ptrdiff_t(i + 3));
    }
    vertices_ = std::move(vertices);
    triangles_ = std::move(kept);
    ++version_;
}

QELT_REFLECT(MeshCollider) {
    cls.base<Collider>();
    cls.field("convex", &MeshCollider::convex);
    cls.method("SetMesh", &MeshCollider::setMesh);
}

}  // namespace qelt
