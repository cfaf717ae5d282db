#pragma once
// Axis-aligned boxes, by centre and half-size (extents), in whatever space the owner states.

#include "math/Vector.h"

namespace platform {

struct Bounds {
    Vector3 center{};
    /// Half the size on each axis; never negative for a box built by the operations below.
    Vector3 extents{};

    constexpr Bounds() = default;
    /// A box of full `size` around `center`.
    constexpr Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}

    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    /// Makes the box span from `lo` to `hi` (each component of `lo` at most that of `hi`).
    void SetMinMax(Vector3 lo, Vector3 hi) {
        extents = (hi - lo) * 0.5f;
        center = lo + extents;
    }
    /// Grows the box to hold `p`.
    void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
    /// Grows the box to hold `b`.
    void Encapsulate(const Bounds& b) {
        Encapsulate(b.min());
        Encapsulate(b.max());
    }
    /// True when `p` is inside or on the surface.
    bool Contains(Vector3 p) const {
        Vector3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    /// True when the two boxes overlap or touch.
    bool Intersects(const Bounds& b) const {
        Vector3 lo = min(), hi = max(), blo = b.min(), bhi = b.max();
        return lo.x <= bhi.x && hi.x >= blo.x && lo.y <= bhi.y && hi.y >= blo.y && lo.z <= bhi.z &&
               hi.z >= blo.z;
    }
};

constexpr bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
constexpr bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

}  // namespace platform
