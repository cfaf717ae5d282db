#include "lines/Line.h"

#include "lines/UIDrawLine.h"

using platform::Vector3;

void Line::AddPoint(Vector3 p) { dataPoints.push_back(p); }

void Line::AddPoint(const std::vector<Vector3>& points) {
    dataPoints.insert(dataPoints.end(), points.begin(), points.end());
}

void Line::SetPoint(int index, Vector3 pos) {
    // The first point anchors the chart at its origin and stays where it was added.
    if (index >= 1 && std::size_t(index) < dataPoints.size()) dataPoints[std::size_t(index)] = pos;
}

void Line::DrawLine(platform::VertexHelper&) {}

void Line::Clear() { dataPoints.clear(); }

void StraightLine::DrawLine(platform::VertexHelper& vh) {
    if (dataPoints.empty()) {
        vh.Clear();
        return;
    }
    const platform::Color32 c = UIDrawLine::ToColor32(lineColor);
    for (std::size_t i = 0; i + 1 < dataPoints.size(); ++i)
        UIDrawLine::DrawLine(vh, dataPoints[i], dataPoints[i + 1], size, c);
}

void SmoothLine::DrawLine(platform::VertexHelper& vh) {
    if (dataPoints.empty()) {
        vh.Clear();
        return;
    }
    const platform::Color32 c = UIDrawLine::ToColor32(lineColor);
    for (std::size_t i = 0; i + 1 < dataPoints.size(); ++i) {
        const Vector3 sp = dataPoints[i], ep = dataPoints[i + 1];
        // The neighbour before is two points back; the one after is the end point itself, so the
        // second control point always sits on the end point.
        const Vector3 lsp = i >= 2 ? dataPoints[i - 2] : Vector3::zero();
        UIDrawLine::GetBezierList(bezierPoints, sp, ep, lsp, ep, smoothness, lineSmoothStyle);
        for (std::size_t j = 0; j + 1 < bezierPoints.size(); ++j)
            UIDrawLine::DrawLine(vh, bezierPoints[j], bezierPoints[j + 1], size, c);
    }
}
