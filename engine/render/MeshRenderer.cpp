/*
 * Finds the mesh to draw through the MeshFilter beside the renderer and derives its world box from
 * that mesh and the transform. The filter is looked up on each call, so a swapped mesh takes
 * effect at once.
 */
#include "engine/render/MeshRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/MeshFilter.h"

namespace qelt {

Mesh* MeshRenderer::drawnMesh() const {
    auto* filter = getComponent<MeshFilter>();
    return filter != nullptr ? filter->sharedMesh().get() : nullptr;
}

Bounds MeshRenderer::bounds() const {
    const Mesh* mesh = drawnMesh();
    const Matrix4x4 m = localToWorldMatrix();
    // Without a mesh the box shrinks to a point at the object's position.
    if (mesh == nullptr) return Bounds(m.position(), Vector3());
    // The world box of a transformed box: centre moved by the matrix, extents by its absolute values.
    const Bounds& local = mesh->bounds();
    const Vector3 c = m.multiplyPoint3x4(local.center);
    const Vector3 e = local.extents;
    // A box with extents of 0.5 turned 45 degrees about y gets 0.707 * 0.5 + 0.707 * 0.5 = 0.707
    // along x.
    const Vector3 extents(std::abs(m.m00) * e.x + std::abs(m.m01) * e.y + std::abs(m.m02) * e.z,
                          std::abs(m.m10) * e.x + std::abs(m.m11) * e.y + std::abs(m.m12) * e.z,
                          std::abs(m.m20) * e.x + std::abs(m.m21) * e.y + std::abs(m.m22) * e.z);
    Bounds world;
    world.center = c;
    world.extents = extents;
    return world;
}

QELT_REFLECT(MeshRenderer) {
    cls.base<Renderer>();
    cls.component();
}

}  // namespace qelt
