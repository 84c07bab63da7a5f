/*
 * Draws a polyline as a flat ribbon turned towards the camera. Points are stored as given, and
 * worldPoints converts them when they are local; bounds and the ribbon are both built from its
 * result, so the mesh vertices are in world space. prepareForCamera must run for each camera
 * before its drawing, because it refills the renderer's one mesh for that view. drawnMesh
 * withholds that mesh while there are fewer than two points.
 */
#include "engine/render/LineRenderer.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"

namespace qelt {

LineRenderer::LineRenderer() : mesh_(std::make_shared<Mesh>("Line")) {}

void LineRenderer::setPositionCount(int count) {
    positions_.resize(static_cast<std::size_t>(std::max(0, count)));
}

void LineRenderer::setPosition(int index, const Vector3& position) {
    if (index >= 0 && index < positionCount()) positions_[static_cast<std::size_t>(index)] = position;
}

// An index out of range reads as a default vector, just as setPosition ignores it.
Vector3 LineRenderer::getPosition(int index) const {
    return index >= 0 && index < positionCount() ? positions_[static_cast<std::size_t>(index)] : Vector3();
}

std::vector<Vector3> LineRenderer::worldPoints() const {
    if (worldSpace_) return positions_;
    const Matrix4x4 m = transform()->localToWorldMatrix();
    std::vector<Vector3> out;
    out.reserve(positions_.size());
    for (const auto& p : positions_) out.push_back(m.multiplyPoint3x4(p));
    return out;
}

Mesh* LineRenderer::drawnMesh() const {
    return positions_.size() >= 2 ? mesh_.get() : nullptr;
}

Bounds LineRenderer::bounds() const {
    const auto points = worldPoints();
    if (points.empty()) return Bounds(transform()->position(), Vector3());
    Bounds b(points.front(), Vector3());
    for (const auto& p : points) b.encapsulate(p);
    // The ribbon can turn any way round the line, so the widest half width serves as the margin;
    // widths 0.2 and 0.5 with multiplier 2 give 0.5.
    const float half = std::max(startWidth_, endWidth_) * widthMultiplier_ * 0.5f;
    b.expand(2.0f * half);
    return b;
}

void LineRenderer::prepareForCamera(const Camera& camera) {
    const auto points = worldPoints();
    const std::size_t n = points.size();
    // The old mesh content stays, but drawnMesh returns null in this case.
    if (n < 2) return;
    const Vector3 eye = camera.transform()->position();
    const Vector3 forward = camera.transform()->forward();
    // Length along the line, for the width and colour gradients and the texture's u.
    std::vector<float> along(n, 0.0f);
    for (std::size_t i = 1; i < n; ++i) along[i] = along[i - 1] + (points[i] - points[i - 1]).magnitude();
    // Falls back to 1 when all points coincide, which avoids dividing by zero below. Points at 0,
    // 1 and 4 give t of 0, 0.25 and 1.
    const float total = along.back() > 0.0f ? along.back() : 1.0f;

    std::vector<Vector3> vertices, normals;
    std::vector<Color> colors;
    std::vector<Vector2> uvs;
    std::vector<std::uint32_t> triangles;
    for (std::size_t i = 0; i < n; ++i) {
        // Inner points take the direction from the previous to the next point, which lets
        // adjoining segments share their vertices; the ends use their single segment.
        const Vector3 tangent = (points[std::min(i + 1, n - 1)] - points[i == 0 ? 0 : i - 1]).normalized();
        // Orthographic view rays are parallel, so one direction serves all points.
        const Vector3 toEye = camera.orthographic() ? -forward : (eye - points[i]).normalized();
        // Across the line and across the view: the ribbon shows its full width to the camera.
        Vector3 side = Vector3::cross(tangent, toEye).normalized();
        const float t = along[i] / total;
        // Widths 1 and 3 at t 0.25 give a width of 1.5, so half is 0.75 with a multiplier of 1.
        const float half = (startWidth_ + (endWidth_ - startWidth_) * t) * widthMultiplier_ * 0.5f;
        side = side * half;
        const Color c = Color::lerp(startColor_, endColor_, t);
        vertices.push_back(points[i] - side);
        vertices.push_back(points[i] + side);
        for (int k = 0; k < 2; ++k) {
            normals.push_back(toEye);
            colors.push_back(c);
        }
        uvs.emplace_back(t, 0.0f);
        uvs.emplace_back(t, 1.0f);
        if (i + 1 < n) {
            // Point i owns vertices 2i and 2i + 1, so a to a + 3 are the corners of the segment to
            // the next point; three points give 6 vertices and 24 indices.
            const auto a = static_cast<std::uint32_t>(2 * i);
            // Both windings, so that neither the line's direction nor mirrored views hide it.
            for (std::uint32_t index :
                 {a, a + 1, a + 2, a + 2, a + 1, a + 3, a, a + 2, a + 1, a + 2, a + 3, a + 1})
                triangles.push_back(index);
        }
    }
    mesh_->clear();
    mesh_->setVertices(std::move(vertices));
    mesh_->setNormals(std::move(normals));
    mesh_->setColors(std::move(colors));
    mesh_->setUV(std::move(uvs));
    mesh_->setTriangles(std::move(triangles));
}

QELT_REFLECT(LineRenderer) {
    cls.base<Renderer>();
    cls.component();
    cls.property("positionCount", &LineRenderer::positionCount, &LineRenderer::setPositionCount);
    cls.property("startWidth", &LineRenderer::startWidth, &LineRenderer::setStartWidth);
    cls.property("endWidth", &LineRenderer::endWidth, &LineRenderer::setEndWidth);
    cls.property("widthMultiplier", &LineRenderer::widthMultiplier, &LineRenderer::setWidthMultiplier);
    cls.property("startColor", &LineRenderer::startColor, &LineRenderer::setStartColor);
    cls.property("endColor", &LineRenderer::endColor, &LineRenderer::setEndColor);
    cls.property("useWorldSpace", &LineRenderer::useWorldSpace, &LineRenderer::setUseWorldSpace);
    cls.method("SetPosition", &LineRenderer::setPosition);
    cls.method("GetPosition", &LineRenderer::getPosition);
}

}  // namespace qelt
