/*
 * Binds the shared row-or-column passes to a row by passing isVertical as false: axis 0 then
 * stacks the children with spacing, while axis 1 aligns each child across the row.
 */
#pragma once

#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

namespace qelt {

// Lays its children out left to right in a row.
class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    QELT_OBJECT(HorizontalLayoutGroup)
public:
    HorizontalLayoutGroup() = default;

    void calculateLayoutInputHorizontal() override {
        LayoutGroup::calculateLayoutInputHorizontal();
        calcAlongAxis(0, false);
    }
    void calculateLayoutInputVertical() override { calcAlongAxis(1, false); }
    void setLayoutHorizontal() override { setChildrenAlongAxis(0, false); }
    void setLayoutVertical() override { setChildrenAlongAxis(1, false); }
};

}  // namespace qelt
