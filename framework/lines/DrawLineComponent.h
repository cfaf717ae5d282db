#pragma once
// A UI element that shows a polyline chart: its mesh holds the quads of one line, straight or
// smoothed. Every change marks a refresh; once per frame a pending refresh resizes the element to
// the width recorded at creation, which makes the layout pass rebuild the mesh once however many
// changes the frame made. Main thread only.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <vector>

#include "canvas/Graphic.h"
#include "lines/Line.h"

/// Kind of line a chart draws.
enum class LineType { Straight = 0, Smooth = 1 };

/// JSON: "Straight" or "Smooth" (or the index); anything else is refused.
void to_json(nlohmann::json& j, LineType t);
void from_json(const nlohmann::json& j, LineType& t);

class DrawLineComponent : public platform::Graphic {
public:
    DrawLineComponent();

    /// The width recorded at creation, in canvas units.
    float chartWidth() const { return m_ChartWidth; }
    /// The kind of line drawn.
    ::LineType LineType() const { return lineType; }
    /// Replaces the line by a new, empty one of kind `t` (points gone, size 1, white, smoothing
    /// 2 and 2); marks a refresh.
    void SetLineType(::LineType t);
    /// The line drawn (never null).
    Line& line() const { return *_line; }
    /// True while a refresh waits for the next frame.
    bool refreshPending() const { return m_RefreshChart; }

    /// Marks a refresh.
    void Refresh() { m_RefreshChart = true; }
    /// Removes every point; marks a refresh.
    void ClearPoint();
    /// Appends a point; marks a refresh.
    void AddPoint(platform::Vector3 point);
    /// Appends points in order; marks a refresh.
    void AddPoint(const std::vector<platform::Vector3>& points);
    /// Replaces point `index` (the first point and indexes past the end stay); marks a refresh.
    void SetPoint(int index, platform::Vector3 point);
    /// Half the line's thickness, in units; marks a refresh.
    void SetSize(float size);
    /// Colour of the line's vertices; marks a refresh.
    void SetColor(platform::Color color);
    /// Sample step of a smooth line (ignored on a straight one); marks a refresh either way.
    void SetSmoothness(float smoothness);
    /// Control-point divisor of a smooth line (ignored on a straight one); marks a refresh either way.
    void SetLineSmoothStyle(float smoothStyle);

    /// Records the width and makes the line of the configured kind.
    void Awake() override;
    /// Carries out a pending refresh.
    void Update() override;
    /// lineType, then the graphic's own fields.
    void Fields(platform::FieldVisitor& v) override;

protected:
    /// The line's quads; the element's own colour is not used.
    void OnPopulateMesh(platform::VertexHelper& vh) override;

private:
    static std::unique_ptr<Line> Make(::LineType t);

    ::LineType lineType = ::LineType::Straight;
    std::unique_ptr<Line> _line;
    float m_ChartWidth = 0;
    bool m_RefreshChart = false;
};

/// Registers DrawLineComponent for data files.
void RegisterLinesComponents();
