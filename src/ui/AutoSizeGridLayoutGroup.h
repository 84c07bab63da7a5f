#pragma once

#include <vector>

#include "engine/ui/GridLayoutGroup.h"

namespace qelt {

// A grid whose cells may each have their own length along one axis (lists of entries of
// different heights or widths): Type 1 stacks the lengths vertically, any other Type horizontally.
class AutoSizeGridLayoutGroup final : public GridLayoutGroup {
    QELT_OBJECT(AutoSizeGridLayoutGroup)
public:
    AutoSizeGridLayoutGroup() = default;

    // One length per child; empty for a plain grid.
    std::vector<float> CellValueArray;
    int Type = 1;
    // The summed length of the last layout pass.
    float AllLen = 0.0f;

protected:
    void setCellsAlongAxis(int axis) override;
};

}  // namespace qelt
