#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Vector2.h"
#include "engine/ui/TextGenerator.h"

namespace qelt {

class RectTransform;

// Insets of a layout from its rectangle's edges.
struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int horizontal() const noexcept { return left + right; }
    int vertical() const noexcept { return top + bottom; }
};

// Base of the components that place their active child rectangles (lists, rows, grids). A layout
// runs in two passes, horizontal then vertical, each first measuring (calculateLayoutInput*) and
// then placing. A change of its settings, its own size or its set of active children queues it
// with the layout rebuilder, which lays it out once before the frame is drawn; layoutNow() lays
// it out at once. Children with a LayoutElement that ignores layout are left where they are.
class LayoutGroup : public Behaviour {
    QELT_OBJECT(LayoutGroup)
public:
    const RectOffset& padding() const noexcept { return padding_; }
    void setPadding(const RectOffset& padding);
    TextAnchor childAlignment() const noexcept { return childAlignment_; }
    void setChildAlignment(TextAnchor anchor);

    RectTransform* rectTransform() const;
    // The active child rectangles, in sibling order, as the last measuring pass found them.
    const std::vector<RectTransform*>& rectChildren() const noexcept { return rectChildren_; }

    virtual void calculateLayoutInputHorizontal();
    virtual void calculateLayoutInputVertical() = 0;
    virtual void setLayoutHorizontal() = 0;
    virtual void setLayoutVertical() = 0;

    float minWidth() const noexcept { return totalMin_[0]; }
    float preferredWidth() const noexcept { return totalPreferred_[0]; }
    float flexibleWidth() const noexcept { return totalFlexible_[0]; }
    float minHeight() const noexcept { return totalMin_[1]; }
    float preferredHeight() const noexcept { return totalPreferred_[1]; }
    float flexibleHeight() const noexcept { return totalFlexible_[1]; }

    void setDirty();
    // Fits this object's own size first (a content size fitter beside the group), then places
    // the children.
    void layoutNow();

protected:
    LayoutGroup() = default;

    void onEnable() override { setDirty(); }
    void onDisable() override { setDirty(); }
    void lateUpdate() override;
    void onTransformChildrenChanged() override { setDirty(); }
    void onRectTransformDimensionsChange() override { setDirty(); }

    // Where the content starts along `axis` when it needs `requiredSpaceWithoutPadding`.
    float getStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float getAlignmentOnAxis(int axis) const;
    void setLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    // Anchors the child to the top-left corner and places it `pos` in from the left (axis 0) or
    // top (axis 1) edge, with `size` or its current size.
    static void setChildAlongAxis(RectTransform* rect, int axis, float pos, float size);
    static void setChildAlongAxis(RectTransform* rect, int axis, float pos);

    RectOffset padding_;
    TextAnchor childAlignment_ = TextAnchor::UpperLeft;
    std::vector<RectTransform*> rectChildren_;

private:
    float totalMin_[2] = {0, 0};
    float totalPreferred_[2] = {0, 0};
    float totalFlexible_[2] = {0, 0};
    bool dirty_ = true;
    Vector2 laidOutSize_{-1.0f, -1.0f};
    std::size_t laidOutChildren_ = 0;
};

}  // namespace qelt
