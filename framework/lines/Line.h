#pragma once
// Lines of points turned into the quads of a thick line in a UI mesh: straight from point to
// point, or smoothed with a cubic Bezier curve between neighbouring points. Coordinates are the
// UI element's local units; z is carried along.
#include <vector>

#include "canvas/VertexHelper.h"
#include "math/Math.h"

/// The points and style of one line; draws nothing itself.
class Line {
public:
    /// The points, in drawing order.
    std::vector<platform::Vector3> dataPoints;
    /// Half the thickness: each piece reaches `size` units to each side of its centre line.
    float size = 1;
    /// Colour of every vertex.
    platform::Color lineColor = platform::Color::white();

    virtual ~Line() = default;

    /// Appends one point.
    void AddPoint(platform::Vector3 p);
    /// Appends every point of `points`, in order.
    void AddPoint(const std::vector<platform::Vector3>& points);
    /// Replaces point `index` when 1 <= index < count; the first point and indexes past the end
    /// are left alone without notice.
    void SetPoint(int index, platform::Vector3 pos);
    /// Appends the line's triangles to `vh`.
    virtual void DrawLine(platform::VertexHelper& vh);
    /// Removes every point.
    virtual void Clear();
};

/// Joins each pair of neighbouring points with one straight quad.
class StraightLine : public Line {
public:
    /// No points: clears `vh`. Otherwise one quad per pair of points (none for a single point).
    void DrawLine(platform::VertexHelper& vh) override;
};

/// Joins neighbouring points with Bezier curves sampled into short straight quads.
class SmoothLine : public Line {
public:
    /// Length of one sample step along the chord, in units; 0 or less means 2.
    float smoothness = 2;
    /// Divisor of the control-point distance (larger is flatter).
    float lineSmoothStyle = 2;
    /// Samples of the interval being drawn; reused, its capacity only grows.
    std::vector<platform::Vector3> bezierPoints;

    /// No points: clears `vh`. Otherwise each interval as the quads between its samples.
    void DrawLine(platform::VertexHelper& vh) override;
};
