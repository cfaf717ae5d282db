/*
 * Keeps one line object and turns edits to it into mesh rebuilds. A setter changes that object and
 * raises a flag, Update answers the flag with a width change, and OnPopulateMesh has the line
 * write its quads. Points and style live in the line object, so replacing it drops them.
 */
#include "lines/DrawLineComponent.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "scene/SceneObject.h"

using platform::Vector3;

void to_json(nlohmann::json& j, LineType t) { j = t == LineType::Smooth ? "Smooth" : "Straight"; }

void from_json(const nlohmann::json& j, LineType& t) {
    if (j == "Straight" || j == 0) {
        t = LineType::Straight;
        return;
    }
    if (j == "Smooth" || j == 1) {
        t = LineType::Smooth;
        return;
    }
    // `t` keeps its old value when this throws.
    throw nlohmann::json::type_error::create(302, "a line type is Straight or Smooth, got " + j.dump(), &j);
}

DrawLineComponent::DrawLineComponent() : _line(std::make_unique<StraightLine>()) {}

// The enum needs its leading :: because the class has a method named LineType that hides it.
std::unique_ptr<Line> DrawLineComponent::Make(::LineType t) {
    if (t == ::LineType::Smooth) return std::make_unique<SmoothLine>();
    return std::make_unique<StraightLine>();
}

void DrawLineComponent::SetLineType(::LineType t) {
    lineType = t;
    _line = Make(t);
    Refresh();
}

void DrawLineComponent::ClearPoint() {
    _line->Clear();
    Refresh();
}

void DrawLineComponent::AddPoint(Vector3 point) {
    _line->AddPoint(point);
    Refresh();
}

void DrawLineComponent::AddPoint(const std::vector<Vector3>& points) {
    _line->AddPoint(points);
    Refresh();
}

void DrawLineComponent::SetPoint(int index, Vector3 point) {
    _line->SetPoint(index, point);
    Refresh();
}

void DrawLineComponent::SetSize(float size) {
    _line->size = size;
    Refresh();
}

void DrawLineComponent::SetColor(platform::Color color) {
    _line->lineColor = color;
    Refresh();
}

void DrawLineComponent::SetSmoothness(float smoothness) {
    // Before Awake, lineType can be Smooth while _line is still the constructor's straight line;
    // the cast then fails and the value is dropped.
    if (lineType == ::LineType::Smooth)
        if (auto* s = dynamic_cast<SmoothLine*>(_line.get())) s->smoothness = smoothness;
    Refresh();
}

void DrawLineComponent::SetLineSmoothStyle(float smoothStyle) {
    if (lineType == ::LineType::Smooth)
        if (auto* s = dynamic_cast<SmoothLine*>(_line.get())) s->lineSmoothStyle = smoothStyle;
    Refresh();
}

void DrawLineComponent::Awake() {
    m_ChartWidth = rectTransform().sizeDelta().x;
    // Setting lineType through Fields leaves _line as it was, so a Smooth kind gets its object
    // here; a straight one keeps the constructor's line and its points.
    if (lineType == ::LineType::Smooth) _line = Make(lineType);
}

void DrawLineComponent::Update() {
    if (!m_RefreshChart) return;
    // Two different sizes in a row always register as a change of the rectangle, so the layout
    // pass rebuilds the mesh once even when the width already was the recorded one.
    const float w = std::trunc(m_ChartWidth);
    auto& rt = rectTransform();
    // A recorded width of 300.7 gives 299, then 300.
    rt.SetSizeWithCurrentAnchors(platform::RectTransform::Axis::Horizontal, w - 1);
    rt.SetSizeWithCurrentAnchors(platform::RectTransform::Axis::Horizontal, w);
    m_RefreshChart = false;
}

void DrawLineComponent::OnPopulateMesh(platform::VertexHelper& vh) {
    // The line's DrawLine appends when it has points, so anything already in `vh` would stay
    // without this.
    vh.Clear();
    _line->DrawLine(vh);
}

void DrawLineComponent::Fields(platform::FieldVisitor& v) {
    Graphic::Fields(v);
    v("lineType", lineType);
}

void RegisterLinesComponents() { platform::RegisterComponent<DrawLineComponent>(); }
