#pragma once

#include <array>

#include "engine/core/Transform.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace qelt {

// The placement of an interface element inside its parent's rectangle: anchors (fractions of
// the parent rect), a pivot (fraction of its own rect), a size delta and an anchored position,
// computed the way the usual interface toolkit does. Under a parent without a rect the parent
// rect is empty.
class RectTransform final : public Transform {
    QELT_OBJECT(RectTransform)
public:
    enum class Axis : int { Horizontal = 0, Vertical = 1 };
    enum class Edge : int { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    RectTransform() = default;

    Vector2 anchorMin() const { return anchorMin_; }
    void setAnchorMin(const Vector2& value);
    Vector2 anchorMax() const { return anchorMax_; }
    void setAnchorMax(const Vector2& value);
    Vector2 pivot() const { return pivot_; }
    void setPivot(const Vector2& value);
    Vector2 sizeDelta() const { return sizeDelta_; }
    void setSizeDelta(const Vector2& value);
    // Position of the pivot relative to the anchor reference point.
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void setAnchoredPosition(const Vector2& value);
    Vector3 anchoredPosition3D() const;
    void setAnchoredPosition3D(const Vector3& value);
    // Lower-left corner relative to the lower-left anchor, upper-right relative to upper-right.
    Vector2 offsetMin() const;
    void setOffsetMin(const Vector2& value);
    Vector2 offsetMax() const;
    void setOffsetMax(const Vector2& value);

    // The rectangle in local space (its position is -pivot * size).
    Rect rect() const;
    // Corners bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> getLocalCorners() const;
    std::array<Vector3, 4> getWorldCorners() const;
    void setSizeWithCurrentAnchors(Axis axis, float size);
    void setInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

private:
    void localPositionChanged() override;
    void parentChanged(bool worldPositionStays) override;
    Rect parentRect() const;
    Vector2 anchorReference() const;
    // Writes the local position that the anchored position implies, then tells children.
    void applyLayout();
    void dimensionsChanged();

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    Vector2 anchoredPosition_{};
    bool applying_ = false;
};

}  // namespace qelt
