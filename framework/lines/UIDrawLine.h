#pragma once
// The quad of one line piece and the Bezier sampling of smooth lines. Main thread only: every
// quad is built in one shared four-vertex scratch array, so drawing allocates nothing per piece.
#include <vector>

#include "canvas/VertexHelper.h"
#include "math/Math.h"

class UIDrawLine {
public:
    /// Points closer than this (in units) are the same point.
    static constexpr float kEpsilon = 0.00001f;
    /// True when `a` and `b` are closer than kEpsilon.
    static bool Same(platform::Vector3 a, platform::Vector3 b);
    /// Each channel clamped to 0..1, times 255, rounded.
    static platform::Color32 ToColor32(platform::Color c);

    /// Appends one quad from `p1` to `p2` reaching `size` to each side, corners p1 - n, p2 - n,
    /// p2 + n, p1 + n (n the unit normal in the x-y plane); nothing when the points are the same.
    static void DrawLine(platform::VertexHelper& vh, platform::Vector3 p1, platform::Vector3 p2, float size,
                         platform::Color32 color);
    /// Fills `posList` with the samples from `sp` to `ep`, the tangents taken from `lsp` (before
    /// `sp`) and `nep` (after `ep`); at least 4 pieces, each about `smoothness` long (0 or less
    /// means 2); `k` divides the control-point distance.
    static void GetBezierList(std::vector<platform::Vector3>& posList, platform::Vector3 sp,
                              platform::Vector3 ep, platform::Vector3 lsp, platform::Vector3 nep,
                              float smoothness, float k);
    /// Fills `posList` with `segment` + 1 samples of the cubic curve sp, cp, cp2, ep: the first is
    /// `sp`, the last exactly `ep`. Throws std::invalid_argument for a negative `segment`.
    static void GetBezierList2(std::vector<platform::Vector3>& posList, platform::Vector3 sp,
                               platform::Vector3 ep, int segment, platform::Vector3 cp,
                               platform::Vector3 cp2);
    /// The cubic Bezier point at `t` (clamped to 0..1).
    static platform::Vector3 GetBezier2(float t, platform::Vector3 sp, platform::Vector3 p1,
                                        platform::Vector3 p2, platform::Vector3 ep);
};
