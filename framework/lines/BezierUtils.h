#pragma once
// Linear, quadratic and cubic Bezier curves evaluated and sampled into lists of points.
#include <vector>

#include "math/Math.h"

class BezierUtils {
public:
    /// (1 - t) * p0 + t * p1.
    static platform::Vector3 CalculateLineBezierPoint(float t, platform::Vector3 p0, platform::Vector3 p1);
    /// The quadratic point (1 - t)^2 p0 + 2 (1 - t) t p1 + t^2 p2 (three control points).
    static platform::Vector3 CalculateCubicBezierPoint(float t, platform::Vector3 p0, platform::Vector3 p1,
                                                       platform::Vector3 p2);
    /// The cubic point (1 - t)^3 p0 + 3 t (1 - t)^2 p1 + 3 t^2 (1 - t) p2 + t^3 p3.
    static platform::Vector3 CalculateThreePowerBezierPoint(float t, platform::Vector3 p0,
                                                            platform::Vector3 p1, platform::Vector3 p2,
                                                            platform::Vector3 p3);

    /// The line points at t = i / segmentNum for i = 1..segmentNum (the start point left out),
    /// each written to the information log. Empty for 0; throws std::invalid_argument below 0.
    static std::vector<platform::Vector3> GetLineBeizerList(platform::Vector3 startPoint,
                                                            platform::Vector3 endPoint, int segmentNum);
    /// The same with the quadratic point; each point is logged.
    static std::vector<platform::Vector3> GetCubicBeizerList(platform::Vector3 startPoint,
                                                             platform::Vector3 controlPoint,
                                                             platform::Vector3 endPoint, int segmentNum);
    /// The same with the cubic point; nothing is logged.
    static std::vector<platform::Vector3> GetThreePowerBeizerList(platform::Vector3 startPoint,
                                                                  platform::Vector3 controlPoint1,
                                                                  platform::Vector3 controlPoint2,
                                                                  platform::Vector3 endPoint, int segmentNum);
};
