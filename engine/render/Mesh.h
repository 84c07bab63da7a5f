#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/MeshGeometry.h"
#include "engine/core/Object.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

// Vertices with optional normals, colours and UVs, and index lists per sub-mesh. The GPU copy is
// made on the first draw after a change. Normals, colours and UVs shorter than the vertex list are
// padded (normal up, white, zero) when uploaded.
class Mesh : public Object, public MeshGeometry {
    QELT_OBJECT(Mesh)
public:
    enum class Topology { Triangles, Lines };

    struct SubMesh {
        int indexStart = 0;
        int indexCount = 0;
        int baseVertex = 0;
        Topology topology = Topology::Triangles;
    };

    explicit Mesh(std::string name = {});
    ~Mesh() override;

    const std::vector<Vector3>& vertices() const noexcept override { return vertices_; }
    std::vector<std::uint32_t> triangleIndices() const override;
    const std::vector<Vector3>& normals() const noexcept { return normals_; }
    const std::vector<Color>& colors() const noexcept { return colors_; }
    const std::vector<Vector2>& uv() const noexcept { return uv_; }
    // Throws std::out_of_range (keeping the old vertices) when the indices name a vertex past the
    // new list; clear() or new indices first.
    void setVertices(std::vector<Vector3> v);
    void setNormals(std::vector<Vector3> v) {
        normals_ = std::move(v);
        dirty_ = true;
    }
    void setColors(std::vector<Color> v) {
        colors_ = std::move(v);
        dirty_ = true;
    }
    void setUV(std::vector<Vector2> v) {
        uv_ = std::move(v);
        dirty_ = true;
    }

    int subMeshCount() const noexcept { return static_cast<int>(subMeshes_.size()); }
    // Grows or shrinks the sub-mesh list; new sub-meshes are empty.
    void setSubMeshCount(int count);
    // Indices of one sub-mesh; throws std::out_of_range for a bad sub-mesh or an index outside
    // the vertex list (which would read past the GPU buffer).
    void setIndices(std::vector<std::uint32_t> indices, Topology topology, int subMesh = 0);
    void setTriangles(std::vector<std::uint32_t> triangles, int subMesh = 0) {
        setIndices(std::move(triangles), Topology::Triangles, subMesh);
    }
    std::vector<std::uint32_t> getIndices(int subMesh = 0) const;
    const SubMesh& subMesh(int index) const { return subMeshes_.at(static_cast<std::size_t>(index)); }

    const Bounds& bounds() const noexcept { return bounds_; }
    void setBounds(const Bounds& b) { bounds_ = b; }
    void recalculateBounds();
    // Smooth normals: each vertex gets the normalised sum of its triangles' face normals.
    void recalculateNormals();
    void clear();

    // Unit cube centred at the origin and a quad of 1 x 1 in the x-y plane facing -z (towards a
    // camera at the default orientation).
    static std::shared_ptr<Mesh> cube();
    static std::shared_ptr<Mesh> quad();
    // A sphere of diameter 1 at the origin, with smooth normals.
    static std::shared_ptr<Mesh> sphere(int segments = 24, int rings = 16);

    // The GPU vertex array, uploaded first when the mesh changed.
    unsigned vertexArray();
    // Instance-matrix buffer bound to the vertex array's per-instance attributes.
    unsigned instanceBuffer();

private:
    void releaseGpu();

    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Color> colors_;
    std::vector<Vector2> uv_;
    std::vector<std::vector<std::uint32_t>> indices_;
    std::vector<SubMesh> subMeshes_;
    Bounds bounds_;
    bool dirty_ = true;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    unsigned instanceVbo_ = 0;
};

}  // namespace qelt
