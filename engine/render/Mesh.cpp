/*
 * Keeps mesh data on the CPU, checks indices against the vertices, and mirrors both into OpenGL
 * buffers on demand. Setters only mark the mesh dirty; vertexArray() later interleaves the
 * attributes, joins the index lists and uploads them. The sub-mesh records and the index lists run
 * in parallel, and indexStart must match the order in which the lists are joined. The shape
 * builders set vertices before triangles, because indices are checked against the vertices present
 * at that time.
 */
#include "engine/render/Mesh.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/render/GraphicsDevice.h"

namespace qelt {

// One empty sub-mesh exists from the start, so setTriangles works with its default sub-mesh 0.
Mesh::Mesh(std::string name) : Object(std::move(name)) {
    subMeshes_.resize(1);
    indices_.resize(1);
}

Mesh::~Mesh() {
    releaseGpu();
}

// Names of 0 are skipped, so a mesh that was never drawn makes no GL calls here. Once it has been
// uploaded, the deletes need the GL context to be current.
void Mesh::releaseGpu() {
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
    if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
    if (ebo_ != 0) glDeleteBuffers(1, &ebo_);
    if (instanceVbo_ != 0) glDeleteBuffers(1, &instanceVbo_);
    vao_ = vbo_ = ebo_ = instanceVbo_ = 0;
}

void Mesh::setVertices(std::vector<Vector3> v) {
    // Fewer vertices than the indices name would let a draw read past the GPU's vertex buffer.
    for (const auto& list : indices_)
        for (std::uint32_t index : list)
            if (index >= v.size())
                throw std::out_of_range("Mesh: " + std::to_string(v.size()) +
                                        " vertices, but the indices name vertex " + std::to_string(index));
    vertices_ = std::move(v);
    // This replaces bounds given through setBounds, so custom bounds have to be set after the
    // vertices.
    recalculateBounds();
    dirty_ = true;
}

// A negative count becomes 0. Both lists are resized together to keep them parallel. Sub-meshes
// come and go only at the end, so the starts of the remaining ones stay right.
void Mesh::setSubMeshCount(int count) {
    if (count < 0) count = 0;
    subMeshes_.resize(static_cast<std::size_t>(count));
    indices_.resize(static_cast<std::size_t>(count));
    dirty_ = true;
}

void Mesh::setIndices(std::vector<std::uint32_t> indices, Topology topology, int subMesh) {
    if (subMesh < 0 || subMesh >= subMeshCount())
        throw std::out_of_range("Mesh: no sub-mesh " + std::to_string(subMesh));
    // All checks come before the first change, so a throw leaves the old indices in place.
    for (std::uint32_t index : indices)
        if (index >= vertices_.size())
            throw std::out_of_range("Mesh: index " + std::to_string(index) + " outside the " +
                                    std::to_string(vertices_.size()) + " vertices");
    indices_[static_cast<std::size_t>(subMesh)] = std::move(indices);
    subMeshes_[static_cast<std::size_t>(subMesh)].topology = topology;
    // One list's length shifts all the lists after it, so every start is worked out again: lists
    // of 6, 3 and 9 indices start at 0, 6 and 9.
    int start = 0;
    for (std::size_t i = 0; i < subMeshes_.size(); ++i) {
        subMeshes_[i].indexStart = start;
        subMeshes_[i].indexCount = static_cast<int>(indices_[i].size());
        start += subMeshes_[i].indexCount;
    }
    dirty_ = true;
}

std::vector<std::uint32_t> Mesh::getIndices(int subMesh) const {
    // A bad sub-mesh gives an empty list here, where setIndices throws.
    if (subMesh < 0 || subMesh >= subMeshCount()) return {};
    return indices_[static_cast<std::size_t>(subMesh)];
}

std::vector<std::uint32_t> Mesh::triangleIndices() const {
    std::vector<std::uint32_t> all;
    // Line sub-meshes are left out, since their indices come in pairs and would be misread as
    // triangles.
    for (std::size_t s = 0; s < indices_.size(); ++s)
        if (subMeshes_[s].topology == Topology::Triangles)
            all.insert(all.end(), indices_[s].begin(), indices_[s].end());
    return all;
}

void Mesh::recalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = Bounds();
        return;
    }
    // The box grows from the first vertex and not from the origin: vertices between x = 5 and x =
    // 7 give a box from 5 to 7, not from 0 to 7.
    Bounds b(vertices_.front(), Vector3());
    for (const auto& v : vertices_) b.encapsulate(v);
    bounds_ = b;
}

void Mesh::recalculateNormals() {
    std::vector<Vector3> sums(vertices_.size());
    for (std::size_t s = 0; s < indices_.size(); ++s) {
        if (subMeshes_[s].topology != Topology::Triangles) continue;
        const auto& idx = indices_[s];
        // Indices left over after the last full triple are ignored: 7 indices make two triangles.
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            const Vector3& a = vertices_[idx[i]];
            const Vector3& b = vertices_[idx[i + 1]];
            const Vector3& c = vertices_[idx[i + 2]];
            // Clockwise triangles face the viewer in the engine's left-handed space.
            const Vector3 n = Vector3::cross(b - a, c - a);
            // The cross product is not normalised before adding, and its length is twice the
            // triangle's area, so larger triangles pull the shared normal further their way.
            for (int k = 0; k < 3; ++k) sums[idx[i + static_cast<std::size_t>(k)]] += n;
        }
    }
    for (auto& n : sums) n = n.normalized();
    normals_ = std::move(sums);
    dirty_ = true;
}

// The number of sub-meshes and the GL objects survive; each sub-mesh goes back to an empty
// triangle list. With no indices left, setVertices accepts a list of any length.
void Mesh::clear() {
    vertices_.clear();
    normals_.clear();
    colors_.clear();
    uv_.clear();
    for (auto& i : indices_) i.clear();
    for (auto& s : subMeshes_) s = SubMesh{};
    bounds_ = Bounds();
    dirty_ = true;
}

unsigned Mesh::vertexArray() {
    if (!dirty_ && vao_ != 0) return vao_;
    // The GL names are made once and refilled on later changes, so the attribute setup that
    // instanceBuffer() adds to this vertex array stays valid.
    if (vao_ == 0) {
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ebo_);
    }
    // Floats per vertex: position 3, normal 3, colour 4, UV 2. That makes 48 bytes, with the parts
    // at byte offsets 0, 12, 24 and 40, which the attribute pointers below must match.
    constexpr int stride = 12;
    std::vector<float> data(vertices_.size() * stride);
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        float* d = &data[i * stride];
        const Vector3 n = i < normals_.size() ? normals_[i] : Vector3(0.0f, 1.0f, 0.0f);
        const Color c = i < colors_.size() ? colors_[i] : Color(1.0f, 1.0f, 1.0f, 1.0f);
        const Vector2 t = i < uv_.size() ? uv_[i] : Vector2();
        const float values[stride] = {
            vertices_[i].x, vertices_[i].y, vertices_[i].z, n.x, n.y, n.z, c.r, c.g, c.b, c.a, t.x, t.y};
        std::copy(values, values + stride, d);
    }
    // Joined in sub-mesh order, as the indexStart values assume.
    std::vector<std::uint32_t> all;
    for (const auto& i : indices_) all.insert(all.end(), i.begin(), i.end());
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    const GLsizei bytes = stride * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(10 * sizeof(float)));
    // The element buffer binding is stored in the vertex array, so it has to happen while vao_ is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(std::uint32_t)),
                 all.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    dirty_ = false;
    return vao_;
}

unsigned Mesh::instanceBuffer() {
    // The vertex array has to exist first, because the instance attributes are recorded in it.
    const unsigned vao = vertexArray();
    if (instanceVbo_ != 0) return instanceVbo_;
    glGenBuffers(1, &instanceVbo_);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // A matrix attribute takes four slots of four floats: slots 4 to 7 read byte offsets 0, 16, 32
    // and 48 of each 64-byte matrix. The divisor of 1 moves to the next matrix once per instance,
    // not per vertex.
    for (GLuint column = 0; column < 4; ++column) {
        glEnableVertexAttribArray(4 + column);
        glVertexAttribPointer(4 + column, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                              reinterpret_cast<void*>(column * 4 * sizeof(float)));
        glVertexAttribDivisor(4 + column, 1);
    }
    glBindVertexArray(0);
    return instanceVbo_;
}

std::shared_ptr<Mesh> Mesh::cube() {
    auto mesh = std::make_shared<Mesh>("Cube");
    std::vector<Vector3> v;
    std::vector<Vector3> n;
    std::vector<Vector2> uv;
    std::vector<std::uint32_t> t;
    // One face per axis direction, four vertices each so normals stay flat.
    const Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& normal : axes) {
        // The up vector must not be parallel to the normal, or the cross product below would be
        // zero; the top and bottom faces therefore use z.
        const Vector3 up = std::abs(normal.y) > 0.5f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        const Vector3 right = Vector3::cross(normal, up);
        const auto base = static_cast<std::uint32_t>(v.size());
        const Vector3 c = normal * 0.5f;
        v.push_back(c - right * 0.5f - up * 0.5f);
        v.push_back(c - right * 0.5f + up * 0.5f);
        v.push_back(c + right * 0.5f + up * 0.5f);
        v.push_back(c + right * 0.5f - up * 0.5f);
        for (int i = 0; i < 4; ++i) n.push_back(normal);
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        // Goes round the face so that its cross product points outwards: for +x, up is +y and
        // right is +z, and up x right gives +x.
        t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    mesh->setVertices(std::move(v));
    mesh->setNormals(std::move(n));
    mesh->setUV(std::move(uv));
    mesh->setTriangles(std::move(t));
    return mesh;
}

std::shared_ptr<Mesh> Mesh::quad() {
    auto mesh = std::make_shared<Mesh>("Quad");
    mesh->setVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    mesh->setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    mesh->setUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // The first triangle's edges, (0, 1, 0) and (1, 1, 0), have the cross product (0, 0, -1),
    // which agrees with the normals.
    mesh->setTriangles({0, 1, 2, 0, 2, 3});
    return mesh;
}

std::shared_ptr<Mesh> Mesh::sphere(int segments, int rings) {
    // Fewer than 3 segments or 2 rings would enclose no volume.
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    auto mesh = std::make_shared<Mesh>("Sphere");
    std::vector<Vector3> v;
    std::vector<Vector3> n;
    std::vector<Vector2> uv;
    std::vector<std::uint32_t> t;
    constexpr float pi = 3.14159265358979f;
    for (int r = 0; r <= rings; ++r) {
        const float polar = pi * static_cast<float>(r) / static_cast<float>(rings);
        // The last column repeats the first position with u = 1 instead of 0, so the texture does
        // not run backwards across the seam. The defaults give 25 x 17 = 425 vertices.
        for (int s = 0; s <= segments; ++s) {
            const float azimuth = 2.0f * pi * static_cast<float>(s) / static_cast<float>(segments);
            const Vector3 dir(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                              std::sin(polar) * std::sin(azimuth));
            v.push_back(dir * 0.5f);
            n.push_back(dir);
            uv.emplace_back(static_cast<float>(s) / static_cast<float>(segments),
                            1.0f - static_cast<float>(r) / static_cast<float>(rings));
        }
    }
    const auto row = static_cast<std::uint32_t>(segments + 1);
    auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Front faces wind clockwise as seen from outside: their face normal points away from the centre.
        const Vector3 face = Vector3::cross(v[b] - v[a], v[c] - v[a]);
        // At the poles a whole row shares one point, so one triangle of each quad there has no
        // area and is dropped. The defaults keep 768 - 48 = 720 triangles.
        if (face.sqrMagnitude() < 1e-12f) return;
        // The sum of the corners points from the centre through the triangle, so a negative dot
        // product means the face looks inwards and two corners are swapped.
        if (Vector3::dot(face, v[a] + v[b] + v[c]) < 0.0f) std::swap(b, c);
        t.insert(t.end(), {a, b, c});
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const auto a = static_cast<std::uint32_t>(r) * row + static_cast<std::uint32_t>(s);
            triangle(a, a + row, a + 1);
            triangle(a + 1, a + row, a + row + 1);
        }
    mesh->setVertices(std::move(v));
    mesh->setNormals(std::move(n));
    mesh->setUV(std::move(uv));
    mesh->setTriangles(std::move(t));
    return mesh;
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(Mesh) {
    cls.base<Object>();
    cls.staticMethod("Cube", &Mesh::cube);
    cls.staticMethod("Quad", &Mesh::quad);
    // A function pointer would lose the default arguments, so the lambda supplies them.
    cls.staticMethod("Sphere", [] { return Mesh::sphere(); });
    cls.property("subMeshCount", &Mesh::subMeshCount);
    cls.property("bounds", [](const Mesh& m) { return m.bounds(); });
    cls.method("RecalculateNormals", &Mesh::recalculateNormals);
    cls.method("RecalculateBounds", &Mesh::recalculateBounds);
}

}  // namespace qelt
