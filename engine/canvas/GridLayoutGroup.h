#pragma once
// Places the active children of its object in a grid of equal cells. The layout pass runs it before
// it places the children; LayoutChildren() runs it at once. Children are anchored to the parent's
// top-left corner and sized to the cell; their pivots are kept.
#include <nlohmann/json_fwd.hpp>

#include "canvas/EnumJson.h"
#include "canvas/Text.h"
#include "math/Math.h"
#include "scene/Behaviour.h"

namespace platform {

/// Space kept free inside the rect, in canvas units.
struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
    friend bool operator==(const RectOffset&, const RectOffset&) = default;
};
/// JSON [left, right, top, bottom] or an object with those keys.
void to_json(nlohmann::json& j, const RectOffset& o);
void from_json(const nlohmann::json& j, RectOffset& o);

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
PLATFORM_UI_ENUM_JSON(GridCorner, "grid corner", "UpperLeft", "UpperRight", "LowerLeft", "LowerRight")
enum class GridAxis { Horizontal, Vertical };
PLATFORM_UI_ENUM_JSON(GridAxis, "grid axis", "Horizontal", "Vertical")
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };
PLATFORM_UI_ENUM_JSON(GridConstraint, "grid constraint", "Flexible", "FixedColumnCount", "FixedRowCount")

class GridLayoutGroup : public Behaviour {
public:
    using Corner = GridCorner;
    using Axis = GridAxis;
    using Constraint = GridConstraint;

    RectOffset padding() const { return _padding; }
    void SetPadding(RectOffset p) { _padding = p; }
    /// Size of every cell, in canvas units.
    Vector2 cellSize() const { return _cellSize; }
    void SetCellSize(Vector2 s) { _cellSize = s; }
    /// Gap between neighbouring cells, in canvas units.
    Vector2 spacing() const { return _spacing; }
    void SetSpacing(Vector2 s) { _spacing = s; }
    /// The corner the first child goes in.
    GridCorner startCorner() const { return _startCorner; }
    void SetStartCorner(GridCorner c) { _startCorner = c; }
    /// Horizontal: fill a row before the next one; Vertical: fill a column first.
    GridAxis startAxis() const { return _startAxis; }
    void SetStartAxis(GridAxis a) { _startAxis = a; }
    /// Where the block of cells sits when it is smaller than the rect.
    TextAnchor childAlignment() const { return _childAlignment; }
    void SetChildAlignment(TextAnchor a) { _childAlignment = a; }
    /// Flexible: as many columns (rows) as fit the width (height); otherwise a fixed count.
    GridConstraint constraint() const { return _constraint; }
    void SetConstraint(GridConstraint c) { _constraint = c; }
    /// Columns or rows for a fixed constraint (at least 1).
    int constraintCount() const { return _constraintCount; }
    void SetConstraintCount(int n) { _constraintCount = n < 1 ? 1 : n; }

    /// Places the children now, in the object's current rect.
    void LayoutChildren();
    /// Places the children in a rect of `size` canvas units (the layout pass knows the size).
    void LayoutChildren(Vector2 size);

    /// padding, cellSize, spacing, startCorner, startAxis, childAlignment, constraint, constraintCount.
    void Fields(FieldVisitor& v) override;

private:
    RectOffset _padding;
    Vector2 _cellSize{100, 100};
    Vector2 _spacing{0, 0};
    GridCorner _startCorner = GridCorner::UpperLeft;
    GridAxis _startAxis = GridAxis::Horizontal;
    TextAnchor _childAlignment = TextAnchor::UpperLeft;
    GridConstraint _constraint = GridConstraint::Flexible;
    int _constraintCount = 2;
};

/// The engineering guide's name for the grid layout (data files may use either name).
using GridLayout = GridLayoutGroup;

}  // namespace platform
