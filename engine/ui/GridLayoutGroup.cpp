/*
 * Places children in a grid of equally sized cells. The two calculateLayoutInput methods work out
 * the width and height the grid asks for, from the constraint and the number of children.
 * setCellsAlongAxis then sizes the children in the horizontal pass and positions them on both axes
 * in the vertical one, using placement for the row and column counts and cellOf to turn a child's
 * index into a cell. The horizontal steps must come first, since a flexible grid derives its rows
 * from the width it was given.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {
// The small deduction keeps rounding errors from adding a line: 6 children by 3 give 2, while 7 by
// 3 give 3. No children give 0.
int ceilCount(int n, int per) {
    return static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(per) - 0.001f));
}
// Cells of `cell` plus `spacing` that fit in `length` less the padding; unbounded without a step.
int fitting(float length, int padding, float cell, float spacing) {
    if (cell + spacing <= 0.0f) return INT_MAX;
    // One spacing is added to the length because n cells have only n - 1 gaps. Length 320, padding
    // 20, cell 90 and spacing 10 give 310 / 100, so 3 cells. The result is at least 1 even when
    // nothing fits, so callers can divide by it.
    return std::max(1, static_cast<int>(std::floor((length - static_cast<float>(padding) + spacing + 0.001f) /
                                                   (cell + spacing))));
}
}  // namespace

void GridLayoutGroup::calculateLayoutInputHorizontal() {
    // The base class runs first, before the children are counted.
    LayoutGroup::calculateLayoutInputHorizontal();
    const int n = static_cast<int>(rectChildren_.size());
    int minColumns = 0;
    int preferredColumns = 0;
    if (constraint_ == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = constraintCount_;
    } else if (constraint_ == Constraint::FixedRowCount) {
        minColumns = preferredColumns = ceilCount(n, constraintCount_);
    } else {
        minColumns = 1;
        // A flexible grid can shrink to one column but prefers a nearly square shape: 10 children
        // have a root of about 3.16, so 4 columns.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    }
    // Each column brings a spacing with it, and the last one is taken off again. With padding 20,
    // cells of 100 and spacing 10, three columns ask for 20 + 330 - 10 = 340.
    const float step = cellSize_.x + spacing_.x;
    setLayoutInputForAxis(
        static_cast<float>(padding_.horizontal()) + step * static_cast<float>(minColumns) - spacing_.x,
        static_cast<float>(padding_.horizontal()) + step * static_cast<float>(preferredColumns) - spacing_.x,
        -1.0f, 0);
}

void GridLayoutGroup::calculateLayoutInputVertical() {
    const int n = static_cast<int>(rectChildren_.size());
    int minRows = 0;
    if (constraint_ == Constraint::FixedColumnCount) {
        minRows = ceilCount(n, constraintCount_);
    } else if (constraint_ == Constraint::FixedRowCount) {
        minRows = constraintCount_;
    } else {
        // Here the rows depend on the rectangle's present width, so the result is out of date if
        // the width changes later. With room for 3 columns, 10 children need 4 rows.
        RectTransform* rt = rectTransform();
        const float width = rt ? rt->rect().width : 0.0f;
        const int columns = fitting(width, padding_.horizontal(), cellSize_.x, spacing_.x);
        minRows = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(columns)));
    }
    const float height = static_cast<float>(padding_.vertical()) +
                         (cellSize_.y + spacing_.y) * static_cast<float>(minRows) - spacing_.y;
    setLayoutInputForAxis(height, height, -1.0f, 1);
}

// Counts the cells that the space or the constraint allows, then cuts the counts down to what the
// children use, so that the block of used cells is what gets aligned.
GridLayoutGroup::Placement GridLayoutGroup::placement() const {
    const int n = static_cast<int>(rectChildren_.size());
    RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect();
    int cellCountX = 1;
    int cellCountY = 1;
    if (constraint_ == Constraint::FixedColumnCount) {
        cellCountX = constraintCount_;
        // When all children fit in one row the count stays at 1.
        if (n > cellCountX) cellCountY = ceilCount(n, cellCountX);
    } else if (constraint_ == Constraint::FixedRowCount) {
        cellCountY = constraintCount_;
        if (n > cellCountY) cellCountX = ceilCount(n, cellCountY);
    } else {
        cellCountX = fitting(r.width, padding_.horizontal(), cellSize_.x, spacing_.x);
        cellCountY = fitting(r.height, padding_.vertical(), cellSize_.y, spacing_.y);
    }
    Placement p;
    const int most = std::max(1, n);
    if (startAxis_ == Axis::Horizontal) {
        // Kept uncut, because cellOf wraps the index by it, while columns and rows below only
        // describe the occupied block. Two children with room for five give columns 2 but still
        // wrap at 5.
        p.cellsPerMainAxis = cellCountX;
        p.columns = std::clamp(cellCountX, 1, most);
        // Space for 5 rows with 7 children at 3 per row gives 3, the number of rows needed.
        p.rows = std::clamp(
            cellCountY, 1,
            std::max(1, static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cellCountX)))));
    } else {
        p.cellsPerMainAxis = cellCountY;
        p.rows = std::clamp(cellCountY, 1, most);
        p.columns = std::clamp(
            cellCountX, 1,
            std::max(1, static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cellCountY)))));
    }
    // The size of the occupied block without padding: 3 columns of 100 with spacing 10 take 320.
    // The start offset is worked out from it.
    const Vector2 required(
        static_cast<float>(p.columns) * cellSize_.x + static_cast<float>(p.columns - 1) * spacing_.x,
        static_cast<float>(p.rows) * cellSize_.y + static_cast<float>(p.rows - 1) * spacing_.y);
    p.startOffset = Vector2(getStartOffset(0, required.x), getStartOffset(1, required.y));
    return p;
}

// With 3 cells along the main axis, child 5 lands in column 2, row 1 when filling by rows, and in
// column 1, row 2 when filling by columns.
void GridLayoutGroup::cellOf(const Placement& p, int i, int& column, int& row) const {
    if (startAxis_ == Axis::Horizontal) {
        column = i % p.cellsPerMainAxis;
        row = i / p.cellsPerMainAxis;
    } else {
        column = i / p.cellsPerMainAxis;
        row = i % p.cellsPerMainAxis;
    }
    // These tests rest on the numeric values of Corner: odd values mirror the columns, 2 and 3
    // mirror the rows. Renumbering the enum would break them. With 3 columns, column 0 becomes
    // column 2.
    if (static_cast<int>(startCorner_) % 2 == 1) column = p.columns - 1 - column;
    if (static_cast<int>(startCorner_) / 2 == 1) row = p.rows - 1 - row;
}

void GridLayoutGroup::setCellsAlongAxis(int axis) {
    // The horizontal pass only sets anchors and size. Positions wait for the vertical pass,
    // because placement reads both the width and the height of the rectangle.
    if (axis == 0) {
        for (RectTransform* child : rectChildren_) {
            child->setAnchorMin(Vector2(0.0f, 1.0f));
            child->setAnchorMax(Vector2(0.0f, 1.0f));
            child->setSizeDelta(cellSize_);
        }
        return;
    }
    // Computed once, since it is the same for all the children.
    const Placement p = placement();
    for (std::size_t i = 0; i < rectChildren_.size(); ++i) {
        int column = 0;
        int row = 0;
        cellOf(p, static_cast<int>(i), column, row);
        // Both axes are set here, although this is the vertical pass. With a start offset of 20,
        // cells of 100 and spacing 10, column 2 begins at 20 + 110 * 2 = 240.
        setChildAlongAxis(rectChildren_[i], 0,
                          p.startOffset.x + (cellSize_.x + spacing_.x) * static_cast<float>(column),
                          cellSize_.x);
        setChildAlongAxis(rectChildren_[i], 1,
                          p.startOffset.y + (cellSize_.y + spacing_.y) * static_cast<float>(row),
                          cellSize_.y);
    }
}

QELT_REFLECT(GridLayoutGroup) {
    cls.base<LayoutGroup>();
    cls.component();
    cls.enumeration<GridLayoutGroup::Corner>("Corner", {{"UpperLeft", GridLayoutGroup::Corner::UpperLeft},
                                                        {"UpperRight", GridLayoutGroup::Corner::UpperRight},
                                                        {"LowerLeft", GridLayoutGroup::Corner::LowerLeft},
                                                        {"LowerRight", GridLayoutGroup::Corner::LowerRight}});
    cls.enumeration<GridLayoutGroup::Axis>("Axis", {{"Horizontal", GridLayoutGroup::Axis::Horizontal},
                                                    {"Vertical", GridLayoutGroup::Axis::Vertical}});
    cls.enumeration<GridLayoutGroup::Constraint>(
        "Constraint", {{"Flexible", GridLayoutGroup::Constraint::Flexible},
                       {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
                       {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}});
    cls.property("startCorner", &GridLayoutGroup::startCorner, &GridLayoutGroup::setStartCorner);
    cls.property("startAxis", &GridLayoutGroup::startAxis, &GridLayoutGroup::setStartAxis);
    cls.property("cellSize", &GridLayoutGroup::cellSize, &GridLayoutGroup::setCellSize);
    cls.property("spacing", &GridLayoutGroup::spacing, &GridLayoutGroup::setSpacing);
    cls.property("constraint", &GridLayoutGroup::constraint, &GridLayoutGroup::setConstraint);
    cls.property("constraintCount", &GridLayoutGroup::constraintCount, &GridLayoutGroup::setConstraintCount);
}

}  // namespace qelt
