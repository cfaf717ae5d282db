#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/Log.h"
#include "lines/BezierUtils.h"
#include "lines/Line.h"
#include "lines/UIDrawLine.h"

namespace {

using namespace platform;

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

/// Quads in `vh`, as the corners of each (the builder adds 4 vertices and 6 indices per quad).
std::vector<std::vector<Vector3>> Quads(const VertexHelper& vh) {
    std::vector<std::vector<Vector3>> out;
    EXPECT_EQ(vh.vertices().size() % 4, 0u);
    EXPECT_EQ(vh.indices().size(), vh.vertices().size() / 4 * 6);
    for (std::size_t q = 0; q + 3 < vh.vertices().size(); q += 4)
        out.push_back({vh.vertices()[q].position, vh.vertices()[q + 1].position,
                       vh.vertices()[q + 2].position, vh.vertices()[q + 3].position});
    return out;
}

TEST(UIDrawLine, AHorizontalPieceIsOneQuadWithItsCornersInOrder) {
    VertexHelper vh;
    UIDrawLine::DrawLine(vh, {0, 0, 0}, {10, 0, 0}, 1, Color32(10, 20, 30, 40));
    const auto quads = Quads(vh);
    ASSERT_EQ(quads.size(), 1u);
    const Vector3 expected[4] = {{0, 1, 0}, {10, 1, 0}, {10, -1, 0}, {0, -1, 0}};
    for (int i = 0; i < 4; ++i) ExpectNear(quads[0][std::size_t(i)], expected[i]);
    const std::vector<uint32_t> tris{0, 1, 2, 2, 3, 0};
    EXPECT_EQ(vh.indices(), tris);
    for (const UIVertex& v : vh.vertices()) {
        EXPECT_EQ(v.color, Color32(10, 20, 30, 40));
        EXPECT_EQ(v.uv0, Vector4(0, 0, 0, 0));
        EXPECT_EQ(v.normal, Vector3::zero());
    }
}

TEST(UIDrawLine, APieceIsSizeWideOnEachSideWhateverItsDirection) {
    struct Case {
        Vector3 p1, p2;
        float size;
    };
    for (const Case& c : {Case{{0, 0, 0}, {0, 5, 0}, 2}, Case{{1, 1, 3}, {4, 5, 3}, 0.5f},
                          Case{{-3, 2, 0}, {-8, -1, 0}, 3}}) {
        VertexHelper vh;
        UIDrawLine::DrawLine(vh, c.p1, c.p2, c.size, Color32(255, 255, 255, 255));
        const auto quads = Quads(vh);
        ASSERT_EQ(quads.size(), 1u);
        const auto& q = quads[0];
        const Vector3 dir = (c.p2 - c.p1).normalized();
        // p1 - n, p2 - n, p2 + n, p1 + n with n = (dy, -dx) * size: the first corner is to the
        // left of the direction of travel.
        const Vector3 n{dir.y * c.size, -dir.x * c.size, 0};
        ExpectNear(q[0], c.p1 - n);
        ExpectNear(q[1], c.p2 - n);
        ExpectNear(q[2], c.p2 + n);
        ExpectNear(q[3], c.p1 + n);
        EXPECT_NEAR(Vector3::Distance(q[0], q[3]), 2 * c.size, 1e-4f);
        EXPECT_FLOAT_EQ(q[0].z, c.p1.z) << "z is carried along";
    }
}

TEST(UIDrawLine, PointsWithinTheToleranceDrawNothing) {
    VertexHelper vh;
    UIDrawLine::DrawLine(vh, {1, 1, 0}, {1, 1, 0}, 1, Color32());
    UIDrawLine::DrawLine(vh, {1, 1, 0}, {1.000005f, 1, 0}, 1, Color32());
    EXPECT_EQ(vh.currentVertCount(), 0);
    UIDrawLine::DrawLine(vh, {1, 1, 0}, {1.0001f, 1, 0}, 1, Color32());
    EXPECT_EQ(vh.currentVertCount(), 4) << "just past the tolerance is a piece";
}

TEST(UIDrawLine, ColoursAreClampedScaledAndRoundedToBytes) {
    EXPECT_EQ(UIDrawLine::ToColor32(Color(1, 0, 0.5f, 1)), Color32(255, 0, 128, 255));
    EXPECT_EQ(UIDrawLine::ToColor32(Color(2, -1, 0.2f, 0.999f)), Color32(255, 0, 51, 255));
}

TEST(UIDrawLine, BezierSamplesStartAtTheStartEndExactlyAtTheEndAndStayOnTheCurve) {
    std::vector<Vector3> samples;
    const Vector3 sp{0.1f, 0.2f, 0}, cp{3, 7, 0}, cp2{6, -2, 0}, ep{9.3f, 1.7f, 0};
    UIDrawLine::GetBezierList2(samples, sp, ep, 7, cp, cp2);
    ASSERT_EQ(samples.size(), 8u);
    EXPECT_EQ(samples.front(), sp);
    EXPECT_EQ(samples.back(), ep);
    for (int i = 1; i < 7; ++i) {
        const float t = float(i) / 7, u = 1 - t;
        ExpectNear(samples[std::size_t(i)],
                   sp * (u * u * u) + cp * (3 * u * u * t) + cp2 * (3 * u * t * t) + ep * (t * t * t));
    }
    // The parameter is clamped: outside 0..1 the curve's ends.
    EXPECT_EQ(UIDrawLine::GetBezier2(-0.5f, sp, cp, cp2, ep), sp);
    ExpectNear(UIDrawLine::GetBezier2(1.5f, sp, cp, cp2, ep), ep);

    // The list is reused: refilled, not appended to, and its capacity never shrinks.
    UIDrawLine::GetBezierList2(samples, sp, ep, 2, cp, cp2);
    EXPECT_EQ(samples.size(), 3u);
    EXPECT_GE(samples.capacity(), 8u);
    EXPECT_THROW(UIDrawLine::GetBezierList2(samples, sp, ep, -1, cp, cp2), std::invalid_argument);
}

TEST(UIDrawLine, TheSampleCountFollowsTheChordAndIsAtLeastFour) {
    struct Case {
        Vector3 ep;
        float smoothness;
        std::size_t samples;
    };
    // chord / step truncated, at least 4 pieces; a step of 0 or less is 2.
    const Case cases[] = {
        {{100, 0, 0}, 2, 51},   // 50 pieces
        {{6, 0, 0}, 2, 5},      // 3 pieces, raised to 4
        {{1.5f, 0, 0}, 2, 5},   // shorter than a step: 2 * chord = 3, raised to 4
        {{100, 0, 0}, 0, 51},   // 0 means 2
        {{100, 0, 0}, -3, 51},  // so does a negative step
        {{30, 40, 0}, 5, 11},   // the chord, not the horizontal spacing
    };
    std::vector<Vector3> samples;
    for (const Case& c : cases) {
        UIDrawLine::GetBezierList(samples, {0, 0, 0}, c.ep, {0, 0, 0}, c.ep, c.smoothness, 2);
        EXPECT_EQ(samples.size(), c.samples) << c.ep.ToString() << " step " << c.smoothness;
    }
}

TEST(UIDrawLine, ControlPointsLieAlongTheNeighboursHalfTheSpacingAway) {
    // With nep == ep the second control point is ep; the first points from sp along (ep - lsp),
    // |sp.x - ep.x| / k away. Reconstruct it from the samples at t = 1/4 and compare.
    const Vector3 lsp{-10, -10, 0}, sp{0, 0, 0}, ep{20, 10, 0};
    std::vector<Vector3> samples;
    UIDrawLine::GetBezierList(samples, sp, ep, lsp, ep, 2, 2);
    const std::size_t segment = samples.size() - 1;
    const Vector3 cp = sp + (ep - lsp).normalized() * (20.0f / 2);
    for (std::size_t i = 0; i < segment; ++i)
        ExpectNear(samples[i], UIDrawLine::GetBezier2(float(i) / float(segment), sp, cp, ep, ep), 1e-3f);
    // A neighbour on the start point itself gives the start point as control point.
    UIDrawLine::GetBezierList(samples, sp, ep, sp, ep, 2, 2);
    ExpectNear(samples[1], UIDrawLine::GetBezier2(1.0f / float(samples.size() - 1), sp, sp, ep, ep), 1e-3f);
}

TEST(Lines, ZeroPointsClearTheMeshAndOneOrTwoEqualPointsDrawNothing) {
    StraightLine straight;
    SmoothLine smooth;
    for (Line* line : std::initializer_list<Line*>{&straight, &smooth}) {
        VertexHelper vh;
        UIDrawLine::DrawLine(vh, {0, 0, 0}, {5, 0, 0}, 1, Color32());
        line->DrawLine(vh);
        EXPECT_EQ(vh.currentVertCount(), 0) << "no points clears what the builder held";
        line->AddPoint({3, 4, 0});
        line->DrawLine(vh);
        EXPECT_EQ(vh.currentVertCount(), 0) << "one point";
        line->AddPoint({3, 4, 0});
        line->DrawLine(vh);
        EXPECT_EQ(vh.currentIndexCount(), 0) << "two equal points";
    }
}

TEST(Lines, AStraightLineIsOneQuadPerPairInItsColourAndSize) {
    StraightLine line;
    line.size = 2;
    line.lineColor = Color(1, 0.5f, 0, 1);
    line.AddPoint({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    line.AddPoint(Vector3{20, 10, 0});
    VertexHelper vh;
    line.DrawLine(vh);
    const auto quads = Quads(vh);
    ASSERT_EQ(quads.size(), 3u);
    ExpectNear(quads[0][0], {0, 2, 0});
    ExpectNear(quads[1][0], {8, 0, 0});  // going up, the first corner is on the left
    ExpectNear(quads[2][2], {20, 8, 0});
    EXPECT_EQ(vh.vertices()[5].color, Color32(255, 128, 0, 255));
    line.Clear();
    EXPECT_TRUE(line.dataPoints.empty());
}

TEST(Lines, SetPointLeavesTheFirstPointAndIndexesPastTheEndAlone) {
    StraightLine line;
    line.AddPoint({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    line.SetPoint(0, {9, 9, 9});
    line.SetPoint(3, {9, 9, 9});
    line.SetPoint(-1, {9, 9, 9});
    line.SetPoint(2, {2, 5, 0});
    const std::vector<Vector3> expected{{0, 0, 0}, {1, 0, 0}, {2, 5, 0}};
    EXPECT_EQ(line.dataPoints, expected);
}

TEST(Lines, ASmoothLineDrawsEachIntervalAsItsSampledPieces) {
    // Defaults: step 2, k 2. Chord 100 gives 50 quads, chord 6 gives 4, chord 1 gives 4.
    SmoothLine line;
    line.AddPoint({{0, 0, 0}, {100, 0, 0}, {106, 0, 0}, {107, 0, 0}});
    VertexHelper vh;
    line.DrawLine(vh);
    EXPECT_EQ(vh.currentVertCount(), (50 + 4 + 4) * 4);
    // Every sample lies on the Bezier curve of its interval, the control point of the third
    // interval taken along (ep - point i - 2).
    const Vector3 lsp{100, 0, 0}, sp{106, 0, 0}, ep{107, 0, 0};
    const Vector3 cp = sp + (ep - lsp).normalized() * 0.5f;
    ExpectNear(vh.vertices()[54 * 4].position - Vector3{0, 1, 0}, sp);
    ExpectNear(vh.vertices()[55 * 4].position - Vector3{0, 1, 0},
               UIDrawLine::GetBezier2(0.25f, sp, cp, ep, ep));
    EXPECT_EQ(line.bezierPoints.size(), 5u) << "the last interval's samples are kept";

    // Smoothness 0 behaves as 2.
    line.smoothness = 0;
    VertexHelper again;
    line.DrawLine(again);
    EXPECT_EQ(again.currentVertCount(), vh.currentVertCount());
    EXPECT_EQ(again.vertices()[100].position, vh.vertices()[100].position);
}

TEST(BezierUtils, PointsOfTheThreeCurves) {
    ExpectNear(BezierUtils::CalculateLineBezierPoint(0.25f, {0, 0, 0}, {4, 8, 0}), {1, 2, 0});
    ExpectNear(BezierUtils::CalculateCubicBezierPoint(0.5f, {0, 0, 0}, {1, 2, 0}, {2, 0, 0}), {1, 1, 0});
    // A cubic with its control points at thirds of a straight line is that line, evenly.
    ExpectNear(BezierUtils::CalculateThreePowerBezierPoint(0.3f, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}),
               {0.9f, 0, 0});
    ExpectNear(BezierUtils::CalculateThreePowerBezierPoint(0.5f, {0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}),
               {2, 3, 0});
}

TEST(BezierUtils, ListsLeaveOutTheStartAndLogOnlyTheLineAndQuadraticPoints) {
    LogCapture log;
    const auto line = BezierUtils::GetLineBeizerList({0, 0, 0}, {4, 0, 0}, 4);
    const std::vector<Vector3> expected{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    ASSERT_EQ(line.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) ExpectNear(line[i], expected[i]);
    EXPECT_EQ(log.Count(LogLevel::Info), 4u);
    for (const Vector3& p : expected) EXPECT_TRUE(log.Has(LogLevel::Info, p.ToString())) << p.ToString();

    log.Clear();
    const auto quad = BezierUtils::GetCubicBeizerList({0, 0, 0}, {1, 2, 0}, {2, 0, 0}, 2);
    ASSERT_EQ(quad.size(), 2u);
    ExpectNear(quad[0], {1, 1, 0});
    ExpectNear(quad[1], {2, 0, 0});
    EXPECT_EQ(log.Count(LogLevel::Info), 2u);

    log.Clear();
    const auto cubic = BezierUtils::GetThreePowerBeizerList({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 3);
    ASSERT_EQ(cubic.size(), 3u);
    ExpectNear(cubic[0], {1, 0, 0});
    ExpectNear(cubic[2], {3, 0, 0});
    EXPECT_EQ(log.Entries().size(), 0u) << "the cubic list logs nothing";

    EXPECT_TRUE(BezierUtils::GetLineBeizerList({0, 0, 0}, {1, 0, 0}, 0).empty());
    EXPECT_TRUE(BezierUtils::GetThreePowerBeizerList({}, {}, {}, {}, 0).empty());
    EXPECT_THROW(BezierUtils::GetLineBeizerList({0, 0, 0}, {1, 0, 0}, -1), std::invalid_argument);
    EXPECT_THROW(BezierUtils::GetCubicBeizerList({}, {}, {}, -2), std::invalid_argument);
    EXPECT_THROW(BezierUtils::GetThreePowerBeizerList({}, {}, {}, {}, -1), std::invalid_argument);
}

}  // namespace
