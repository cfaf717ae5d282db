/*
 * Evaluates Bezier curves as weighted sums of their control points and samples them at even steps
 * of t. The list methods each wrap one point formula in a lambda and leave the looping, argument
 * check and optional logging to a shared helper.
 */
#include "lines/BezierUtils.h"

#include <stdexcept>
#include <string>

#include "base/Log.h"

using platform::Vector3;

namespace {

template <class Point>
std::vector<Vector3> Sample(int segmentNum, bool log, Point point) {
    // The check must precede the cast below, which would turn a negative count into a huge size.
    if (segmentNum < 0)
        throw std::invalid_argument("BezierUtils: a negative segment count (" + std::to_string(segmentNum) +
                                    ")");
    std::vector<Vector3> out(static_cast<std::size_t>(segmentNum));
    for (int i = 1; i <= segmentNum; ++i) {
        // Both operands are converted so the division keeps its fraction: 4 segments give t =
        // 0.25, 0.5, 0.75 and 1. With 0 segments the loop never runs, so nothing is divided by
        // zero.
        const Vector3 p = point(float(i) / float(segmentNum));
        out[std::size_t(i - 1)] = p;
        if (log) platform::Log::Info(p.ToString());
    }
    return out;
}

}  // namespace

Vector3 BezierUtils::CalculateLineBezierPoint(float t, Vector3 p0, Vector3 p1) {
    return p0 * (1 - t) + p1 * t;
}

Vector3 BezierUtils::CalculateCubicBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2) {
    const float u = 1 - t;
    // The weights add up to 1 for any t; at t = 0.5 they are 0.25, 0.5 and 0.25.
    return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

Vector3 BezierUtils::CalculateThreePowerBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
    const float u = 1 - t;
    // At t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125, so the two inner points pull
    // hardest at the middle.
    return p0 * (u * u * u) + p1 * (3 * t * u * u) + p2 * (3 * t * t * u) + p3 * (t * t * t);
}

std::vector<Vector3> BezierUtils::GetLineBeizerList(Vector3 startPoint, Vector3 endPoint, int segmentNum) {
    return Sample(segmentNum, true,
                  [&](float t) { return CalculateLineBezierPoint(t, startPoint, endPoint); });
}

std::vector<Vector3> BezierUtils::GetCubicBeizerList(Vector3 startPoint, Vector3 controlPoint,
                                                     Vector3 endPoint, int segmentNum) {
    return Sample(segmentNum, true,
                  [&](float t) { return CalculateCubicBezierPoint(t, startPoint, controlPoint, endPoint); });
}

std::vector<Vector3> BezierUtils::GetThreePowerBeizerList(Vector3 startPoint, Vector3 controlPoint1,
                                                          Vector3 controlPoint2, Vector3 endPoint,
                                                          int segmentNum) {
    // Capturing by reference is enough because Sample calls the lambda only before it returns.
    return Sample(segmentNum, false, [&](float t) {
        return CalculateThreePowerBezierPoint(t, startPoint, controlPoint1, controlPoint2, endPoint);
    });
}
