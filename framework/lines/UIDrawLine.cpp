/*
 * Turns line pieces into quads and curves into sample points. GetBezierList chooses the control
 * points and the number of pieces, GetBezierList2 fills the list through GetBezier2, and the
 * caller passes neighbouring samples to DrawLine, which appends a quad for each distinct pair.
 */
#include "lines/UIDrawLine.h"

#include <cmath>
#include <stdexcept>
#include <string>

using platform::Vector3;

namespace {

/// The one scratch quad every piece is built in.
platform::UIVertex (&Scratch())[4] {
    static platform::UIVertex quad[4];
    return quad;
}

}  // namespace

bool UIDrawLine::Same(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < kEpsilon * kEpsilon; }

platform::Color32 UIDrawLine::ToColor32(platform::Color c) {
    auto byte = [](float f) {
        return static_cast<std::uint8_t>(platform::Mathf::RoundToInt(platform::Mathf::Clamp01(f) * 255.0f));
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

void UIDrawLine::DrawLine(platform::VertexHelper& vh, Vector3 p1, Vector3 p2, float size,
                          platform::Color32 color) {
    if (Same(p1, p2)) return;
    // From (0,0) to (10,0) with size 2, n is (0,-2), so the corners are (0,2), (10,2), (10,-2) and
    // (0,-2).
    const Vector3 n = Vector3::Cross(p2 - p1, Vector3::forward()).normalized() * size;
    platform::UIVertex(&q)[4] = Scratch();
    const Vector3 corners[4] = {p1 - n, p2 - n, p2 + n, p1 + n};
    for (int i = 0; i < 4; ++i) {
        q[i].position = corners[i];
        q[i].color = color;
        q[i].uv0 = platform::Vector4(0, 0, 0, 0);
    }
    vh.AddUIVertexQuad(q);
}

void UIDrawLine::GetBezierList(std::vector<Vector3>& posList, Vector3 sp, Vector3 ep, Vector3 lsp,
                               Vector3 nep, float smoothness, float k) {
    // Just the x distance counts: a vertical piece gets d = 0, which puts both control points on
    // its ends and keeps it straight.
    const float d = std::fabs(sp.x - ep.x) / k;
    const Vector3 cp = Same(lsp, sp) ? sp : sp + (ep - lsp).normalized() * d;
    const Vector3 cp2 = Same(nep, ep) ? ep : ep - (nep - sp).normalized() * d;
    const float dist = Vector3::Distance(sp, ep);
    const float step = smoothness > 0 ? smoothness : 2.0f;
    // With step 2, a chord of 30 gives 15 pieces and one of 6 gives 3, raised to 4. A step longer
    // than the chord gives 0, so a chord of 10 with step 20 falls back to 20 pieces.
    int segment = static_cast<int>(dist / step);
    if (segment <= 0) segment = static_cast<int>(2 * dist);
    if (segment <= 4) segment = 4;
    GetBezierList2(posList, sp, ep, segment, cp, cp2);
}

void UIDrawLine::GetBezierList2(std::vector<Vector3>& posList, Vector3 sp, Vector3 ep, int segment,
                                Vector3 cp, Vector3 cp2) {
    if (segment < 0)
        throw std::invalid_argument("UIDrawLine: a negative segment count (" + std::to_string(segment) + ")");
    posList.clear();
    const std::size_t need = std::size_t(segment) + 1;
    if (posList.capacity() < need) posList.reserve(need);
    // The end point is pushed as it is after the loop, so rounding cannot move it; a `segment` of
    // 0 skips the division and leaves just `ep`.
    for (int i = 0; i < segment; ++i)
        posList.push_back(GetBezier2(float(i) / float(segment), sp, cp, cp2, ep));
    posList.push_back(ep);
}

Vector3 UIDrawLine::GetBezier2(float t, Vector3 sp, Vector3 p1, Vector3 p2, Vector3 ep) {
    t = platform::Mathf::Clamp01(t);
    const float u = 1 - t;
    return sp * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + ep * (t * t * t);
}
