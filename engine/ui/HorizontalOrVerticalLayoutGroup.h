#pragma once

#include "engine/ui/LayoutGroup.h"

namespace qelt {

// Places its children one after another along one axis with a spacing between them; along the
// other axis each child fills the inner size or keeps its own. With control of the child sizes
// it sizes them between their minimum and preferred sizes and hands out the surplus to flexible
// (or force-expanded) ones.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
    QELT_OBJECT(HorizontalOrVerticalLayoutGroup)
public:
    float spacing() const noexcept { return spacing_; }
    void setSpacing(float value) {
        spacing_ = value;
        setDirty();
    }
    bool childForceExpandWidth() const noexcept { return forceExpand_[0]; }
    void setChildForceExpandWidth(bool v) {
        forceExpand_[0] = v;
        setDirty();
    }
    bool childForceExpandHeight() const noexcept { return forceExpand_[1]; }
    void setChildForceExpandHeight(bool v) {
        forceExpand_[1] = v;
        setDirty();
    }
    bool childControlWidth() const noexcept { return control_[0]; }
    void setChildControlWidth(bool v) {
        control_[0] = v;
        setDirty();
    }
    bool childControlHeight() const noexcept { return control_[1]; }
    void setChildControlHeight(bool v) {
        control_[1] = v;
        setDirty();
    }
    bool reverseArrangement() const noexcept { return reverse_; }
    void setReverseArrangement(bool v) {
        reverse_ = v;
        setDirty();
    }

protected:
    HorizontalOrVerticalLayoutGroup() = default;

    void calcAlongAxis(int axis, bool isVertical);
    void setChildrenAlongAxis(int axis, bool isVertical);

private:
    void getChildSizes(RectTransform* child, int axis, float& min, float& preferred, float& flexible) const;

    float spacing_ = 0.0f;
    bool forceExpand_[2] = {true, true};
    bool control_[2] = {true, true};
    bool reverse_ = false;
};

}  // namespace qelt
