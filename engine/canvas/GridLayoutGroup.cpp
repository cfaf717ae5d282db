/*
 * Computes a cell for each active child and writes it as insets from the parent's left and top
 * edges. LayoutChildren first settles how many columns and rows there are, then shrinks that to
 * the block really occupied, aligns the block in the padded rect, and finally maps each child's
 * index to a cell. Nothing is cached between calls, so a changed setting shows at the next layout.
 * The JSON functions read and write the padding.
 */
#include "canvas/GridLayoutGroup.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/SceneObject.h"

namespace platform {

void to_json(nlohmann::json& j, const RectOffset& o) {
    j = nlohmann::json::array({o.left, o.right, o.top, o.bottom});
}

void from_json(const nlohmann::json& j, RectOffset& o) {
    // Parsed into a local, so a throw leaves the target untouched. Keys missing from an object
    // become 0 rather than keeping the target's old values.
    RectOffset out;
    if (j.is_array()) {
        if (j.size() != 4) throw std::invalid_argument("padding is [left, right, top, bottom]");
        out = {j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
    } else if (j.is_object()) {
        if (auto it = j.find("left"); it != j.end()) it->get_to(out.left);
        if (auto it = j.find("right"); it != j.end()) it->get_to(out.right);
        if (auto it = j.find("top"); it != j.end()) it->get_to(out.top);
        if (auto it = j.find("bottom"); it != j.end()) it->get_to(out.bottom);
    } else {
        throw std::invalid_argument("padding is [left, right, top, bottom] or an object");
    }
    o = out;
}

void GridLayoutGroup::LayoutChildren() {
    if (auto* rt = dynamic_cast<RectTransform*>(&transform())) LayoutChildren(rt->rect().size());
}

void GridLayoutGroup::LayoutChildren(Vector2 size) {
    std::vector<RectTransform*> children;
    // Inactive children and those without a RectTransform take no cell, so the later ones close
    // the gap.
    for (Transform* c : transform().Children())
        if (auto* rt = dynamic_cast<RectTransform*>(c); rt && rt->gameObject().activeSelf())
            children.push_back(rt);
    const int n = static_cast<int>(children.size());
    if (n == 0) return;

    int countX = 1, countY = 1;
    const int fixed = std::max(1, _constraintCount);
    if (_constraint == GridConstraint::FixedColumnCount) {
        countX = fixed;
        // Division rounded up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
        countY = (n + countX - 1) / countX;
    } else if (_constraint == GridConstraint::FixedRowCount) {
        countY = fixed;
        countX = (n + countY - 1) / countY;
    } else {
        // The small epsilon keeps an exact fit from losing a cell to rounding.
        const float stepX = _cellSize.x + _spacing.x, stepY = _cellSize.y + _spacing.y;
        // k cells need only k - 1 gaps, so one spacing is added before dividing: width 320, cell
        // 100 and spacing 10 give 330 / 110 = 3 columns. A rect too narrow for one cell still gets
        // one, and a step of zero or less skips the division.
        countX =
            stepX <= 0
                ? n
                : std::max(1,
                           int(std::floor((size.x - _padding.horizontal() + _spacing.x + 0.001f) / stepX)));
        countY =
            stepY <= 0
                ? n
                : std::max(1, int(std::floor((size.y - _padding.vertical() + _spacing.y + 0.001f) / stepY)));
    }
    // The corner's value holds right in its remainder and lower in its quotient: LowerLeft is 2,
    // giving cornerX 0 and cornerY 1. Reordering the enum would break this.
    const int cornerX = static_cast<int>(_startCorner) % 2;
    const int cornerY = static_cast<int>(_startCorner) / 2;
    int perMain, actualX, actualY;
    if (_startAxis == GridAxis::Horizontal) {
        perMain = countX;
        // Limited to the cells in use, so alignment and mirroring work on the visible block: with
        // room for 5 columns but 3 children, actualX is 3 and actualY is 1.
        actualX = std::clamp(countX, 1, n);
        actualY = std::clamp(countY, 1, (n + perMain - 1) / perMain);
    } else {
        perMain = countY;
        actualY = std::clamp(countY, 1, n);
        actualX = std::clamp(countX, 1, (n + perMain - 1) / perMain);
    }
    const Vector2 required{actualX * _cellSize.x + (actualX - 1) * _spacing.x,
                           actualY * _cellSize.y + (actualY - 1) * _spacing.y};
    const int a = static_cast<int>(_childAlignment);
    // The anchor is read as row * 3 + column, so value 4 gives 0.5 on both axes. The factor is the
    // share of free space placed before the block.
    const float alignX = (a % 3) * 0.5f, alignY = (a / 3) * 0.5f;
    const float startX = _padding.left + (size.x - (required.x + _padding.horizontal())) * alignX;
    const float startY = _padding.top + (size.y - (required.y + _padding.vertical())) * alignY;

    for (int i = 0; i < n; ++i) {
        int x, y;
        if (_startAxis == GridAxis::Horizontal)
            x = i % perMain, y = i / perMain;
        else
            x = i / perMain, y = i % perMain;
        // Mirrors within the occupied block: with 3 columns in use, column 0 becomes 2.
        if (cornerX == 1) x = actualX - 1 - x;
        if (cornerY == 1) y = actualY - 1 - y;
        RectTransform* c = children[static_cast<std::size_t>(i)];
        c->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, startX + (_cellSize.x + _spacing.x) * x,
                                         _cellSize.x);
        c->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, startY + (_cellSize.y + _spacing.y) * y,
                                         _cellSize.y);
    }
}

void GridLayoutGroup::Fields(FieldVisitor& v) {
    v("padding", _padding);
    v("cellSize", _cellSize);
    v("spacing", _spacing);
    v("startCorner", _startCorner);
    v("startAxis", _startAxis);
    v("childAlignment", _childAlignment);
    v("constraint", _constraint);
    v("constraintCount", _constraintCount);
}

}  // namespace platform
