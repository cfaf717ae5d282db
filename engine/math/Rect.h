#pragma once
// Axis-aligned 2D rectangle given by its minimum corner and size (y up, as in screen space).
#include <iosfwd>
#include <string>

#include "math/Vector.h"

namespace platform {

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float width_, float height_)
        : x(x_), y(y_), width(width_), height(height_) {}
    constexpr Rect(Vector2 position, Vector2 size)
        : x(position.x), y(position.y), width(size.x), height(size.y) {}

    /// Rectangle spanning the two corners given by their coordinates.
    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }
    static constexpr Rect zero() { return {}; }

    constexpr float xMin() const { return x; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMin() const { return y; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 position() const { return {x, y}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width / 2.0f, y + height / 2.0f}; }
    constexpr Vector2 min() const { return {xMin(), yMin()}; }
    constexpr Vector2 max() const { return {xMax(), yMax()}; }
    /// Moves the minimum x edge, keeping the maximum edge in place.
    void SetXMin(float value) {
        float oldMax = x + width;
        x = value;
        width = oldMax - x;
    }
    void SetXMax(float value) { width = value - x; }
    void SetYMin(float value) {
        float oldMax = y + height;
        y = value;
        height = oldMax - y;
    }
    void SetYMax(float value) { height = value - y; }
    void SetCenter(Vector2 c) {
        x = c.x - width / 2.0f;
        y = c.y - height / 2.0f;
    }

    /// Same rectangle with a non-negative width and height.
    constexpr Rect Normalized() const {
        return MinMaxRect(Min(x, x + width), Min(y, y + height), Max(x, x + width), Max(y, y + height));
    }

    /// True when the point is inside; the minimum edges are inside, the maximum edges are not.
    /// A negative width or height contains nothing unless allowInverse takes the normalised span.
    constexpr bool Contains(Vector2 p, bool allowInverse = false) const {
        const Rect r = allowInverse ? Normalized() : *this;
        return p.x >= r.xMin() && p.x < r.xMax() && p.y >= r.yMin() && p.y < r.yMax();
    }
    /// Tests the point's x and y.
    constexpr bool Contains(Vector3 p, bool allowInverse = false) const {
        return Contains(p.xy(), allowInverse);
    }
    /// True when the interiors intersect (touching edges do not overlap).
    constexpr bool Overlaps(const Rect& o, bool allowInverse = false) const {
        const Rect a = allowInverse ? Normalized() : *this;
        const Rect b = allowInverse ? o.Normalized() : o;
        return b.xMax() > a.xMin() && b.xMin() < a.xMax() && b.yMax() > a.yMin() && b.yMin() < a.yMax();
    }
    std::string ToString() const;

private:
    static constexpr float Min(float a, float b) { return a < b ? a : b; }
    static constexpr float Max(float a, float b) { return a > b ? a : b; }
};

constexpr bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Rect& r);

}  // namespace platform
