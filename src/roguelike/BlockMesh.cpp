/*
 * Builds a cell grid as a row of chunk meshes and later repaints cells by rewriting only their
 * texture coordinates. BuildChunks has SetRenderData fill the buffers of each chunk, asking a
 * callback for the picture of each cell. Paint then finds a cell's coordinates by arithmetic
 * alone, which works because cells are stored row by row with four vertices each. The layout given
 * to Paint must therefore match the one the chunks were built with.
 */
#include "src/roguelike/BlockMesh.h"

#include <cmath>
#include <map>

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

namespace qelt {

// The four points follow the vertex order of SetRenderData: (x0,z0), (x1,z0), (x0,z1), (x1,z1).
// Codes 0 and 2 run u along x, while 1, 3 and 4 run v along x, so their tiles are laid down
// transposed. Keep each list's order when editing it.
std::optional<BlockMesh::CellUV> BlockMesh::CollisionTile(std::int32_t code) {
    switch (code) {
        case 0:
            return CellUV{{{0.0f, 0.75f}, {0.25f, 0.75f}, {0.0f, 1.0f}, {0.25f, 1.0f}}};
        case 1:
            return CellUV{{{0.25f, 0.75f}, {0.25f, 1.0f}, {0.5f, 0.75f}, {0.5f, 1.0f}}};
        case 2:
            return CellUV{{{0.0f, 0.5f}, {0.25f, 0.5f}, {0.0f, 0.75f}, {0.25f, 0.75f}}};
        case 3:
            return CellUV{{{0.25f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.5f, 0.75f}}};
        case 4:
            return CellUV{{{0.0f, 0.25f}, {0.0f, 0.5f}, {0.25f, 0.25f}, {0.25f, 0.5f}}};
        default:
            break;
    }
    // Negative codes, 5 to 10 and anything above 20 have no picture.
    if (code < 11 || code > 20) return std::nullopt;
    // Grass carries its strength in the coordinates rather than in a tile.
    const float g = static_cast<float>(code % 10) * 0.1f;
    // Code 13 gives g = 0.3 and a second point of (0.25, 0); code 16 gives g = 0.6 and (0.25, 1).
    // Code 20 wraps round to g = 0.
    return CellUV{{{g, g}, {0.25f, code % 2 == 1 ? 0.0f : 1.0f}, {g, g}, {0.25f, 1.0f}}};
}

BlockMesh::CellUV BlockMesh::ObjectTile(std::int32_t code, float r0, float r1) {
    // The code selects one of four columns, so code 6 spans u from 0.5 to 0.75. The caller
    // supplies the row through r0 and r1.
    const float u = static_cast<float>(code % 4) * 0.25f;
    return CellUV{{{u, r0}, {u + 0.25f, r0}, {u, r1}, {u + 0.25f, r1}}};
}

void BlockMesh::ReportBadCode(const EnumInfo& names, std::int32_t code) {
    Registry::instance().ensureReady();
    const std::string_view name = names.nameOf(code);
    // A code without a name is printed as its number.
    Console::current().error("异常碰撞区域类型：" +
                             (name.empty() ? std::to_string(code) : std::string(name)));
}

std::int32_t BlockMesh::RoundHalfEven(double value) {
    // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// Appends the cells of chunk k to the buffers. Pass them in empty, because the triangle indices
// count from 0.
void BlockMesh::SetRenderData(std::int32_t width, std::int32_t rows, std::vector<Vector2>& uv,
                              std::vector<Vector3>& vertices, std::vector<std::int32_t>& triangles,
                              std::int32_t k, std::int32_t cellCount, float scale,
                              const CellPicture& picture) {
    // Index of the chunk's first cell: chunk 1 with 30 rows of 30 starts at 900. The product is
    // formed in 64 bits so that it can't overflow an int.
    const std::int64_t base = std::int64_t(k) * rows * width;
    std::int32_t n = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < width; ++c) {
            const std::int64_t i = base + std::int64_t(r) * width + c;
            // The last chunk may be only partly filled. Cell numbers only rise, so the first one
            // past the end finishes the chunk.
            if (i >= cellCount) return;
            // Quads are centred on multiples of the scale: at 0.5, column 2 spans 0.75 to 1.25.
            // Rows count from the chunk's own start, and BuildChunks moves the chunk into place.
            const float x0 = scale * static_cast<float>(c) - scale / 2.0f;
            const float z0 = scale * static_cast<float>(r) - scale / 2.0f;
            const float x1 = x0 + scale;
            const float z1 = z0 + scale;
            vertices.insert(vertices.end(), {{x0, 0.1f, z0}, {x1, 0.1f, z0}, {x0, 0.1f, z1}, {x1, 0.1f, z1}});
            // Both triangles wind the same way, so that the cross product of their edges points up
            // along +y.
            triangles.insert(triangles.end(), {n, n + 2, n + 1, n + 1, n + 2, n + 3});
            if (auto cell = picture(static_cast<std::int32_t>(i)))
                uv.insert(uv.end(), cell->begin(), cell->end());
            n += 4;
        }
    }
}

std::vector<Ref<GameObject>> BlockMesh::BuildChunks(Component& owner, const Layout& layout,
                                                    const std::string& prefix, const std::string& meshName,
                                                    const CellPicture& picture) {
    Transform* own = owner.transform();
    std::vector<GameObject*> old;
    // The children are gathered first so that destroying them can't disturb the walk. Every child
    // of the owner goes, not just earlier chunks, so keep nothing else beneath it.
    for (std::size_t i = 0; i < own->childCount(); ++i) old.push_back(own->getChild(i)->gameObject());
    const bool playing = owner.gameObject()->engine().application().isPlaying();
    for (GameObject* child : old) playing ? destroy(child) : destroyImmediate(child);

    auto* ownRenderer = owner.gameObject()->getComponent<MeshRenderer>();
    std::vector<Ref<GameObject>> chunks;
    for (std::int32_t k = 0; k < layout.chunkCount; ++k) {
        std::vector<Vector2> uv;
        std::vector<Vector3> vertices;
        std::vector<std::int32_t> triangles;
        SetRenderData(layout.width, layout.rowsPerChunk, uv, vertices, triangles, k, layout.cellCount,
                      layout.scale, picture);
        GameObject* chunk = GameObject::create(prefix + std::to_string(k));
        auto mesh = std::make_shared<Mesh>(meshName);
        mesh->setVertices(std::move(vertices));
        mesh->setTriangles(std::vector<std::uint32_t>(triangles.begin(), triangles.end()));
        mesh->setUV(std::move(uv));
        // Normals are computed from the vertices and triangles, so both have to be set by now.
        mesh->recalculateNormals();
        auto* renderer = chunk->addComponent<MeshRenderer>();
        if (ownRenderer) renderer->setSharedMaterials(ownRenderer->sharedMaterials());
        chunk->addComponent<MeshFilter>()->setSharedMesh(mesh);
        chunk->addComponent<MeshCollider>()->setSharedMesh(mesh.get());
        chunk->transform()->setParent(own, false);
        chunk->setLayer(kChunkLayer);
        const Vector3 at = own->localPosition();
        // Offsets the chunk along z by the rows before it: at scale 0.5 with 30 rows per chunk,
        // chunk 2 starts at 30.
        chunk->transform()->setLocalPosition(
            {at.x, at.y, layout.scale * static_cast<float>(layout.rowsPerChunk) * static_cast<float>(k)});
        chunks.emplace_back(chunk);
    }
    return chunks;
}

void BlockMesh::Paint(const std::vector<Ref<GameObject>>& chunks, const Layout& layout, float xBegin,
                      float yBegin, std::int32_t brushSize, const CellPaint& paint) {
    // Also keeps the division and remainder below from dividing by zero.
    if (layout.rowsPerChunk <= 0) return;
    const float scale = layout.scale;
    // Half a cell is added before rounding: at scale 0.5, an xBegin of 0.8 gives 2.1 and column 2,
    // while 1.2 gives 2.9 and column 3. The brush extends from there towards higher columns and
    // rows.
    const std::int32_t x0 = RoundHalfEven((scale * 0.5f + xBegin) / scale);
    const std::int32_t y0 = RoundHalfEven((scale * 0.5f + yBegin) / scale);
    // Copies of the touched chunks' coordinates, written back once each.
    std::map<std::size_t, std::vector<Vector2>> changed;
    const std::int64_t width = layout.width;
    for (std::int64_t i = y0; i < std::int64_t(y0) + brushSize; ++i) {
        for (std::int64_t j = x0; j < std::int64_t(x0) + brushSize; ++j) {
            // With 30 rows per chunk, grid row 33 is row 3 of chunk 1.
            const std::int64_t chunk = i / layout.rowsPerChunk;
            const std::int64_t row = i % layout.rowsPerChunk;
            if (chunk < 0 || chunk >= layout.chunkCount || chunk >= std::int64_t(chunks.size())) continue;
            GameObject* chunkObject = chunks[std::size_t(chunk)].get();
            auto* filter = chunkObject ? chunkObject->getComponent<MeshFilter>() : nullptr;
            if (!filter || !filter->sharedMesh()) continue;
            auto found = changed.find(std::size_t(chunk));
            // Prefers the pending copy, which holds the cells already painted in this call.
            const std::vector<Vector2>& current =
                found != changed.end() ? found->second : filter->sharedMesh()->uv();
            const std::int64_t b = (j + row * width) * 4;
            // Keeps the brush from wrapping into a neighbouring row. With width 30, row 1 owns 120
            // to 239; column -1 gives 116 and column 30 gives 240, and both are skipped. Small
            // negative rows, which integer division puts in chunk 0, are also rejected here.
            if (b < 0 || b + 3 >= std::int64_t(current.size()) || b < row * 4 * width ||
                b >= (row * 4 + 4) * width)
                continue;
            // Copied only once a cell has passed the checks, so a chunk the brush misses is not
            // written back.
            if (found == changed.end()) found = changed.emplace(std::size_t(chunk), current).first;
            // The callback starts from the present coordinates, so leaving uv alone keeps the
            // cell's picture.
            CellUV uv{found->second[b], found->second[b + 1], found->second[b + 2], found->second[b + 3]};
            // The cell number counts across the whole grid: row 33, column 5 at width 30 is 995.
            paint(static_cast<std::int32_t>(j + i * width), uv);
            std::copy(uv.begin(), uv.end(), found->second.begin() + b);
        }
    }
    // Chunks listed here have passed the null checks on object, filter and mesh above.
    for (auto& [chunk, uv] : changed)
        chunks[chunk]->getComponent<MeshFilter>()->sharedMesh()->setUV(std::move(uv));
}

void BlockMesh::RePaint(GameObject& root) {
    for (MeshFilter* filter : root.getComponentsInChildren<MeshFilter>(true)) {
        // Sets each mesh's coordinates to their present values, so no picture changes; filters
        // without a mesh are skipped.
        if (const auto& mesh = filter->sharedMesh()) mesh->setUV(mesh->uv());
    }
}

}  // namespace qelt
