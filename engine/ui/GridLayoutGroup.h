#pragma once

#include "engine/ui/LayoutGroup.h"

namespace qelt {

// Places its children in a grid of equal cells, filled row by row (or column by column) from a
// start corner; the number of columns or rows is fixed or follows from the rectangle's size.
class GridLayoutGroup : public LayoutGroup {
    QELT_OBJECT(GridLayoutGroup)
public:
    enum class Corner : int { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis : int { Horizontal = 0, Vertical = 1 };
    enum class Constraint : int { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

    GridLayoutGroup() = default;

    Corner startCorner() const noexcept { return startCorner_; }
    void setStartCorner(Corner value) {
        startCorner_ = value;
        setDirty();
    }
    Axis startAxis() const noexcept { return startAxis_; }
    void setStartAxis(Axis value) {
        startAxis_ = value;
        setDirty();
    }
    Vector2 cellSize() const noexcept { return cellSize_; }
    void setCellSize(const Vector2& value) {
        cellSize_ = value;
        setDirty();
    }
    Vector2 spacing() const noexcept { return spacing_; }
    void setSpacing(const Vector2& value) {
        spacing_ = value;
        setDirty();
    }
    Constraint constraint() const noexcept { return constraint_; }
    void setConstraint(Constraint value) {
        constraint_ = value;
        setDirty();
    }
    int constraintCount() const noexcept { return constraintCount_; }
    void setConstraintCount(int value) {
        constraintCount_ = value < 1 ? 1 : value;
        setDirty();
    }

    void calculateLayoutInputHorizontal() override;
    void calculateLayoutInputVertical() override;
    void setLayoutHorizontal() override { setCellsAlongAxis(0); }
    void setLayoutVertical() override { setCellsAlongAxis(1); }

protected:
    // Where the grid's cells lie for the current children and rectangle.
    struct Placement {
        int cellsPerMainAxis = 1;
        int columns = 1;
        int rows = 1;
        Vector2 startOffset{};
    };
    Placement placement() const;
    // Column and row of child i.
    void cellOf(const Placement& p, int i, int& column, int& row) const;
    // Axis 0 takes control of every child's anchors and size; axis 1 places them.
    virtual void setCellsAlongAxis(int axis);

    Corner startCorner_ = Corner::UpperLeft;
    Axis startAxis_ = Axis::Horizontal;
    Vector2 cellSize_{100.0f, 100.0f};
    Vector2 spacing_{0.0f, 0.0f};
    Constraint constraint_ = Constraint::Flexible;
    int constraintCount_ = 2;
};

}  // namespace qelt
