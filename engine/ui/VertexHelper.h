#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/math/Color32.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace qelt {

// One vertex of an interface element's mesh, in the element's local space: what the canvas draws
// (position, colour, texture coordinates) and nothing more, so effects that copy the mesh many
// times over (outlines) move 32 bytes a vertex.
struct UIVertex {
    Vector3 position{};
    Color32 color{255, 255, 255, 255};
    Vector4 uv0{};

    static const UIVertex simpleVert;
};

// The finished mesh of an element: vertices and triangles (three indices each).
struct UIMesh {
    std::vector<UIVertex> vertices;
    std::vector<int> indices;

    void clear() {
        vertices.clear();
        indices.clear();
    }
};

// Collects the vertices and triangles of an element while it is built; mesh modifiers (outline,
// gradient, vertex effects) rewrite it in place before it becomes the element's UIMesh.
class VertexHelper {
public:
    VertexHelper() = default;
    explicit VertexHelper(const UIMesh& mesh) : vertices_(mesh.vertices), indices_(mesh.indices) {}
    // Takes over the lists (emptied, their storage kept), so a rebuild reuses the last one's memory.
    VertexHelper(std::vector<UIVertex>&& vertices, std::vector<int>&& indices)
        : vertices_(std::move(vertices)), indices_(std::move(indices)) {
        clear();
    }

    void clear() {
        vertices_.clear();
        indices_.clear();
    }
    int currentVertCount() const noexcept { return static_cast<int>(vertices_.size()); }
    int currentIndexCount() const noexcept { return static_cast<int>(indices_.size()); }

    void addVert(const Vector3& position, const Color32& color, const Vector4& uv0);
    void addVert(const UIVertex& vertex) { vertices_.push_back(vertex); }
    void addTriangle(int idx0, int idx1, int idx2);
    // Four vertices in order (bottom-left, top-left, top-right, bottom-right) as two triangles.
    void addUIVertexQuad(const UIVertex (&quad)[4]);
    // Vertices and triangles given as a flat list of indices into `vertices`.
    void addUIVertexStream(const std::vector<UIVertex>& vertices, const std::vector<int>& indices);
    // Three vertices per triangle, as mesh effects produce them.
    void addUIVertexTriangleStream(const std::vector<UIVertex>& vertices);

    // Out-of-range indices throw std::out_of_range.
    void populateUIVertex(UIVertex& vertex, int index) const {
        vertex = vertices_.at(static_cast<std::size_t>(index));
    }
    void setUIVertex(const UIVertex& vertex, int index) {
        vertices_.at(static_cast<std::size_t>(index)) = vertex;
    }

    // The triangle list expanded to three vertices per triangle.
    void getUIVertexStream(std::vector<UIVertex>& stream) const;

    const std::vector<UIVertex>& vertices() const noexcept { return vertices_; }
    // In-place access for effects that rewrite every vertex (gradients, copies); the vertex
    // count may change, the triangle list must then be kept consistent by the caller.
    std::vector<UIVertex>& mutableVertices() noexcept { return vertices_; }
    std::vector<int>& mutableIndices() noexcept { return indices_; }
    const std::vector<int>& indices() const noexcept { return indices_; }
    void fillMesh(UIMesh& mesh) const;

private:
    std::vector<UIVertex> vertices_;
    std::vector<int> indices_;
};

// A component that rewrites the mesh of the element on its scene object (text effects, outlines).
class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void modifyMesh(VertexHelper& helper) = 0;
};

}  // namespace qelt
