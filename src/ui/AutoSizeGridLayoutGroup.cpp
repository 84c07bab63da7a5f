/*
 * Lays out grid children with individual lengths taken from CellValueArray. The horizontal pass,
 * and both passes when the array is empty, go to the plain grid. The remaining pass places each
 * child on both axes itself, with AllLen as the running offset.
 */
#include "src/ui/AutoSizeGridLayoutGroup.h"

#include <stdexcept>

#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

void AutoSizeGridLayoutGroup::setCellsAlongAxis(int axis) {
    if (axis == 0 || CellValueArray.empty()) {
        GridLayoutGroup::setCellsAlongAxis(axis);
        return;
    }
    // Checked before AllLen is reset or a child is moved here, so a throw leaves both untouched;
    // surplus lengths are ignored.
    if (CellValueArray.size() < rectChildren_.size())
        throw std::out_of_range(
            "AutoSizeGridLayoutGroup: CellValueArray has fewer lengths than the layout has children");
    const Placement p = placement();
    AllLen = 0.0f;
    const std::size_t n = rectChildren_.size();
    for (std::size_t i = 0; i < n; ++i) {
        int column = 0;
        int row = 0;
        cellOf(p, static_cast<int>(i), column, row);
        const float length = CellValueArray[i];
        RectTransform* child = rectChildren_[i];
        const bool last = i + 1 == n;
        if (Type == 1) {
            setChildAlongAxis(child, 0,
                              p.startOffset.x + (cellSize_.x + spacing_.x) * static_cast<float>(column),
                              cellSize_.x);
            // AllLen holds the lengths and gaps of the earlier children: with lengths 30 and 50
            // and spacing 5, the offsets are 0 and 35 and AllLen ends at 85, because the last
            // child adds no gap.
            setChildAlongAxis(child, 1, p.startOffset.y + AllLen, length);
            AllLen += length + (last ? 0.0f : spacing_.y);
        } else {
            setChildAlongAxis(child, 0, p.startOffset.x + AllLen, length);
            setChildAlongAxis(child, 1,
                              p.startOffset.y + (cellSize_.y + spacing_.y) * static_cast<float>(row),
                              cellSize_.y);
            AllLen += length + (last ? 0.0f : spacing_.x);
        }
    }
}

QELT_REFLECT(AutoSizeGridLayoutGroup) {
    cls.base<GridLayoutGroup>();
    cls.component();
    cls.field("CellValueArray", &AutoSizeGridLayoutGroup::CellValueArray);
    cls.field("Type", &AutoSizeGridLayoutGroup::Type);
    cls.field("AllLen", &AutoSizeGridLayoutGroup::AllLen);
    cls.method("SetLayoutHorizontal", &AutoSizeGridLayoutGroup::setLayoutHorizontal);
    cls.method("SetLayoutVertical", &AutoSizeGridLayoutGroup::setLayoutVertical);
}

}  // namespace qelt
