/*
 * Builds an element's mesh as a vertex list plus a triangle list of indices into it, and opens it
 * to scripts. The quad and stream methods note the vertex count first and shift their indices by
 * it, so shapes can follow one another in one helper. fillMesh() copies the result out and leaves
 * the helper as it was.
 */
#include "engine/ui/VertexHelper.h"

#include <stdexcept>

#include "engine/core/reflect/Registry.h"
#include "engine/math/Color.h"

namespace qelt {

const UIVertex UIVertex::simpleVert{};

void VertexHelper::addVert(const Vector3& position, const Color32& color, const Vector4& uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    vertices_.push_back(v);
}

// The indices count from the start of the whole vertex list, not from the shape added last.
void VertexHelper::addTriangle(int idx0, int idx1, int idx2) {
    indices_.push_back(idx0);
    indices_.push_back(idx1);
    indices_.push_back(idx2);
}

void VertexHelper::addUIVertexQuad(const UIVertex (&quad)[4]) {
    const int start = currentVertCount();
    for (const UIVertex& v : quad) vertices_.push_back(v);
    // With 8 vertices already present the triangles are 8, 9, 10 and 10, 11, 8, sharing a
    // diagonal.
    addTriangle(start, start + 1, start + 2);
    addTriangle(start + 2, start + 3, start);
}

void VertexHelper::addUIVertexStream(const std::vector<UIVertex>& vertices, const std::vector<int>& indices) {
    const int start = currentVertCount();
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    for (int i : indices) {
        if (i < 0 || i >= static_cast<int>(vertices.size()))
            throw std::out_of_range("vertex index outside the stream");
        // Indices count within the passed vertices: with 4 already held, index 2 becomes 6.
        indices_.push_back(start + i);
    }
}

void VertexHelper::addUIVertexTriangleStream(const std::vector<UIVertex>& vertices) {
    const int start = currentVertCount();
    // Integer division drops an incomplete last triangle: 8 vertices give 2 triangles and 6 copied
    // vertices.
    const int triangles = static_cast<int>(vertices.size()) / 3;
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.begin() + triangles * 3);
    for (int i = 0; i < triangles * 3; ++i) indices_.push_back(start + i);
}

// Shared vertices are repeated, so a quad of 4 vertices and 6 indices comes out as 6 vertices, the
// form addUIVertexTriangleStream() takes back. Earlier content of the stream is dropped.
void VertexHelper::getUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    for (int i : indices_) stream.push_back(vertices_.at(static_cast<std::size_t>(i)));
}

void VertexHelper::fillMesh(UIMesh& mesh) const {
    mesh.vertices = vertices_;
    mesh.indices = indices_;
}

// Scripts rewrite an element's vertices through these (the mesh-effect callbacks hand them the
// helper being built); indices out of range raise an error in the script.
QELT_REFLECT(VertexHelper) {
    cls.property("currentVertCount", &VertexHelper::currentVertCount);
    cls.property("currentIndexCount", &VertexHelper::currentIndexCount);
    cls.method("Clear", &VertexHelper::clear);
    cls.method("GetPosition", [](const VertexHelper& h, int i) {
        UIVertex v;
        h.populateUIVertex(v, i);
        return v.position;
    });
    // Reads the whole vertex, changes one part and stores it back, so colour and texture
    // coordinates survive. A negative index becomes a huge size_t and throws like one past the
    // end.
    cls.method("SetPosition", [](VertexHelper& h, int i, const Vector3& p) {
        UIVertex v;
        h.populateUIVertex(v, i);
        v.position = p;
        h.setUIVertex(v, i);
    });
    cls.method("GetColor", [](const VertexHelper& h, int i) {
        UIVertex v;
        h.populateUIVertex(v, i);
        return Color(v.color);
    });
    cls.method("SetColor", [](VertexHelper& h, int i, const Color& c) {
        UIVertex v;
        h.populateUIVertex(v, i);
        v.color = c.toColor32();
        h.setUIVertex(v, i);
    });
    cls.method("GetUV0", [](const VertexHelper& h, int i) {
        UIVertex v;
        h.populateUIVertex(v, i);
        return v.uv0;
    });
    cls.method("AddVert", [](VertexHelper& h, const Vector3& p, const Color& c, const Vector4& uv) {
        h.addVert(p, c.toColor32(), uv);
    });
    cls.method("AddTriangle", &VertexHelper::addTriangle);
}

}  // namespace qelt
