/*
 * Narrows the shared row-or-column layout code to a column: each override passes axis 0 for
 * horizontal or 1 for vertical, and true to select the vertical arrangement.
 */
#pragma once

#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

namespace qelt {

// Lays its children out top to bottom in a column.
class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
    QELT_OBJECT(VerticalLayoutGroup)
public:
    VerticalLayoutGroup() = default;

    // LayoutGroup's own pass runs first; the vertical calculation has no such step.
    void calculateLayoutInputHorizontal() override {
        LayoutGroup::calculateLayoutInputHorizontal();
        calcAlongAxis(0, true);
    }
    void calculateLayoutInputVertical() override { calcAlongAxis(1, true); }
    void setLayoutHorizontal() override { setChildrenAlongAxis(0, true); }
    void setLayoutVertical() override { setChildrenAlongAxis(1, true); }
};

}  // namespace qelt
