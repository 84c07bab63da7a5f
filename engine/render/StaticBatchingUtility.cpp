/*
 * Merges the geometry of many mesh renderers into one mesh. It gathers the renderers, drops those
 * that cannot share a draw, then moves each remaining vertex into the root's space while sorting
 * the indices into parts by material and topology. The parts become the sub-meshes of a new mesh,
 * held by one StaticBatch that the merged renderers share. The vertices are baked relative to the
 * root, so moving the root later moves the batch, while moving a member does not change the merged
 * vertices.
 */
#include "engine/render/StaticBatchingUtility.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/StaticBatch.h"

namespace qelt {

namespace {

struct Part {
    std::vector<std::uint32_t> indices;
    Mesh::Topology topology = Mesh::Topology::Triangles;
};

// An object listed together with one of its ancestors would yield the same renderer twice; the
// search keeps its geometry from being merged twice.
void collect(GameObject* go, std::vector<MeshRenderer*>& out) {
    for (auto* r : go->getComponentsInChildren<MeshRenderer>(true))
        if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
}

}  // namespace

int StaticBatchingUtility::combine(const std::vector<GameObject*>& objects, GameObject* root) {
    std::vector<MeshRenderer*> renderers;
    for (GameObject* go : objects)
        if (go != nullptr && !go->isDestroyed()) collect(go, renderers);
    // Transparent geometry is drawn back to front one renderer at a time, so it stays out of batches.
    const auto transparent = [](const MeshRenderer* r) {
        return std::any_of(r->sharedMaterials().begin(), r->sharedMaterials().end(),
                           [](const auto& m) { return m && m->renderQueue() >= Shader::TransparentQueue; });
    };
    // The survivors keep their order, which fixes the order of the sub-meshes. The loop below
    // relies on these tests: it dereferences the mesh and takes size() - 1 of the materials
    // unchecked.
    std::erase_if(renderers, [&](MeshRenderer* r) {
        return r->drawnMesh() == nullptr || r->sharedMaterials().empty() || r->propertyBlock() != nullptr ||
               r->staticBatch() != nullptr || transparent(r);
    });
    if (renderers.size() < 2) return 0;

    const Matrix4x4 toRoot = root != nullptr ? root->transform()->worldToLocalMatrix() : Matrix4x4::identity;
    std::vector<Vector3> vertices, normals;
    std::vector<Color> colors;
    std::vector<Vector2> uvs;
    // One part per material and topology, in the order the materials first appear.
    std::vector<std::shared_ptr<Material>> materials;
    // Runs parallel to `materials`: entry i of both describes sub-mesh i of the combined mesh, so
    // the two must grow together.
    std::vector<Part> parts;
    for (MeshRenderer* r : renderers) {
        const Mesh& mesh = *r->drawnMesh();
        const Matrix4x4 m = toRoot * r->localToWorldMatrix();
        // Normals need the inverse transpose to stay perpendicular to their surface under uneven
        // scale; the result is normalised again because its length changes.
        const Matrix4x4 normalMatrix = m.inverse().transpose();
        // Indices count from the start of their own mesh, so they are shifted by the vertices
        // already merged: after a mesh of 24 vertices, index 3 of the next becomes 27.
        const auto base = static_cast<std::uint32_t>(vertices.size());
        const std::size_t n = mesh.vertices().size();
        for (std::size_t i = 0; i < n; ++i) {
            vertices.push_back(m.multiplyPoint3x4(mesh.vertices()[i]));
            // Attributes a mesh lacks are filled with defaults, so that the four arrays stay
            // equally long and one index fits them all.
            const Vector3 normal = i < mesh.normals().size() ? mesh.normals()[i] : Vector3(0, 1, 0);
            normals.push_back(normalMatrix.multiplyVector(normal).normalized());
            colors.push_back(i < mesh.colors().size() ? mesh.colors()[i] : Color(1, 1, 1, 1));
            uvs.push_back(i < mesh.uv().size() ? mesh.uv()[i] : Vector2());
        }
        const auto& own = r->sharedMaterials();
        for (int s = 0; s < mesh.subMeshCount(); ++s) {
            // Sub-meshes beyond the last material reuse it: with 2 materials, sub-mesh 3 takes
            // material 1.
            const auto& material = own[std::min<std::size_t>(static_cast<std::size_t>(s), own.size() - 1)];
            if (!material) continue;
            const Mesh::Topology topology = mesh.subMesh(s).topology;
            std::size_t at = 0;
            while (at < parts.size() && (materials[at] != material || parts[at].topology != topology)) ++at;
            if (at == parts.size()) {
                materials.push_back(material);
                parts.push_back(Part{{}, topology});
            }
            for (std::uint32_t index : mesh.getIndices(s)) parts[at].indices.push_back(base + index);
        }
    }

    auto combined = std::make_shared<Mesh>(
        "Combined Mesh (root: " + (root != nullptr ? root->name() : std::string("scene")) + ")");
    combined->setVertices(std::move(vertices));
    combined->setNormals(std::move(normals));
    combined->setColors(std::move(colors));
    combined->setUV(std::move(uvs));
    combined->setSubMeshCount(static_cast<int>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i)
        combined->setIndices(std::move(parts[i].indices), parts[i].topology, static_cast<int>(i));
    auto batch = std::make_shared<StaticBatch>(std::move(combined), std::move(materials),
                                               root != nullptr ? root->transform() : nullptr);
    // Marks the members as batched, so a later combine() skips them.
    for (MeshRenderer* r : renderers) r->setStaticBatch(batch);
    return static_cast<int>(renderers.size());
}

}  // namespace qelt
