#include "engine/ui/VertexHelper.h"

#include <stdexcept>

namespace qelt {

const UIVertex UIVertex::simpleVert{};

void VertexHelper::addVert(const Vector3& position, const Color32& color, const Vector4& uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    vertices_.push_back(v);
}

void VertexHelper::addTriangle(int idx0, int idx1, int idx2) {
    indices_.push_back(idx0);
    indices_.push_back(idx1);
    indices_.push_back(idx2);
}

void VertexHelper::addUIVertexQuad(const UIVertex (&quad)[4]) {
    const int start = currentVertCount();
    for (const UIVertex& v : quad) vertices_.push_back(v);
    addTriangle(start, start + 1, start + 2);
    addTriangle(start + 2, start + 3, start);
}

void VertexHelper::addUIVertexStream(const std::vector<UIVertex>& vertices, const std::vector<int>& indices) {
    const int start = currentVertCount();
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    for (int i : indices) {
        if (i < 0 || i >= static_cast<int>(vertices.size())) throw std::out_of_range("vertex index outside the stream");
        indices_.push_back(start + i);
    }
}

void VertexHelper::addUIVertexTriangleStream(const std::vector<UIVertex>& vertices) {
    const int start = currentVertCount();
    const int triangles = static_cast<int>(vertices.size()) / 3;
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.begin() + triangles * 3);
    for (int i = 0; i < triangles * 3; ++i) indices_.push_back(start + i);
}

void VertexHelper::getUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    for (int i : indices_) stream.push_back(vertices_.at(static_cast<std::size_t>(i)));
}

void VertexHelper::fillMesh(UIMesh& mesh) const {
    mesh.vertices = vertices_;
    mesh.indices = indices_;
}

} // namespace qelt
