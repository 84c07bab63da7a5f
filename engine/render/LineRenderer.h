#pragma once

#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/Renderer.h"

namespace qelt {

// A line through a list of points drawn as a ribbon that faces the camera drawing it. The points
// are world positions, or positions in the object's space when useWorldSpace is off; the width
// (world units) and the colour (multiplied into the material's) run from the start values at the
// first point to the end values at the last. Fewer than two points draw nothing.
class LineRenderer : public Renderer {
    QELT_OBJECT(LineRenderer)
public:
    LineRenderer();

    int positionCount() const noexcept { return static_cast<int>(positions_.size()); }
    // New points start at the origin; fewer drop the last ones.
    void setPositionCount(int count);
    const std::vector<Vector3>& positions() const noexcept { return positions_; }
    void setPositions(std::vector<Vector3> positions) { positions_ = std::move(positions); }
    // Out-of-range indices are ignored (the origin when read).
    void setPosition(int index, const Vector3& position);
    Vector3 getPosition(int index) const;

    float startWidth() const noexcept { return startWidth_; }
    void setStartWidth(float w) { startWidth_ = w; }
    float endWidth() const noexcept { return endWidth_; }
    void setEndWidth(float w) { endWidth_ = w; }
    float widthMultiplier() const noexcept { return widthMultiplier_; }
    void setWidthMultiplier(float m) { widthMultiplier_ = m; }
    Color startColor() const noexcept { return startColor_; }
    void setStartColor(const Color& c) { startColor_ = c; }
    Color endColor() const noexcept { return endColor_; }
    void setEndColor(const Color& c) { endColor_ = c; }
    bool useWorldSpace() const noexcept { return worldSpace_; }
    void setUseWorldSpace(bool v) { worldSpace_ = v; }

    Bounds bounds() const override;
    Mesh* drawnMesh() const override;
    // The ribbon is built in world space.
    Matrix4x4 localToWorldMatrix() const override { return Matrix4x4::identity; }
    void prepareForCamera(const Camera& camera) override;

private:
    std::vector<Vector3> worldPoints() const;

    std::vector<Vector3> positions_;
    float startWidth_ = 1.0f;
    float endWidth_ = 1.0f;
    float widthMultiplier_ = 1.0f;
    Color startColor_{1, 1, 1, 1};
    Color endColor_{1, 1, 1, 1};
    bool worldSpace_ = true;
    std::shared_ptr<Mesh> mesh_;
};

}  // namespace qelt
