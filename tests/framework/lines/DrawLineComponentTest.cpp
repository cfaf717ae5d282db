/*
 * These tests drive a chart component through the engine's frame loop and check when it rebuilds
 * its mesh and what the mesh holds. Each test puts a chart under a shared canvas, changes it
 * through its setters and runs a frame. Setters only mark a refresh as pending; the rebuild comes
 * with the next frame, so the mesh and the rebuild count are read after Frame(). Meshes are
 * checked by vertex count, four per drawn piece. The engine is reset around each test, so no
 * objects carry over.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assets/Template.h"
#include "canvas/Canvas.h"
#include "canvas/UIComponents.h"
#include "lines/DrawLineComponent.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

namespace {

using namespace platform;

// The cast is unchecked, so it holds only for objects whose transform is a RectTransform. The
// objects passed in here come from SceneObject::CreateUI.
RectTransform& RT(SceneObject* o) { return static_cast<RectTransform&>(o->transform()); }

class DrawLineChart : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because the screen size, the registrations and the canvas below
        // belong to the fresh engine state.
        Engine::Reset();
        Screen::SetSize(1080, 1920);
        RegisterUIComponents();
        RegisterLinesComponents();
        canvasObject = SceneObject::CreateUI("Canvas");
        canvasObject->AddComponent<Canvas>();
    }
    void TearDown() override { Engine::Reset(); }

    /// A chart of `width` x 100 with coinciding anchors under the canvas.
    DrawLineComponent* Chart(float width) {
        // The parent and the size are set before the component is added, so the component finds
        // its final width when it is created. The tests rely on chartWidth() being right straight
        // after this call.
        SceneObject* o = SceneObject::CreateUI("Chart");
        o->transform().SetParent(&canvasObject->transform(), false);
        RT(o).SetSizeDelta({width, 100});
        return o->AddComponent<DrawLineComponent>();
    }
    static void Frame() { Engine::Frame(1.0 / 60); }

    SceneObject* canvasObject = nullptr;
};

TEST_F(DrawLineChart, TenPointsInOneFrameRebuildTheMeshOnceAtTheRecordedWidth) {
    DrawLineComponent* chart = Chart(200.6f);
    EXPECT_FLOAT_EQ(chart->chartWidth(), 200.6f);
    Frame();
    // The first frame has already built the mesh once or more, so the count is taken as a base and
    // later checks compare against it.
    const int built = chart->rebuildCount();
    // The x values are 10 apart, so no two neighbours coincide and none of the nine intervals is
    // dropped as too short. The y values cycle through 0, 5 and 10.
    for (int i = 0; i < 10; ++i) chart->AddPoint(Vector3{float(i) * 10, float(i % 3) * 5, 0});
    EXPECT_TRUE(chart->refreshPending());
    Frame();
    EXPECT_EQ(chart->rebuildCount(), built + 1);
    EXPECT_FALSE(chart->refreshPending());
    EXPECT_EQ(chart->mesh().vertices.size(), 9u * 4) << "nine straight pieces";
    EXPECT_FLOAT_EQ(chart->rectTransform().rect().width, 200) << "200.6 truncated";
    Frame();
    EXPECT_EQ(chart->rebuildCount(), built + 1) << "nothing pending, nothing rebuilt";

    // A width set by other code is overwritten by the next refresh.
    chart->rectTransform().SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 350);
    // Changing the size is what makes a refresh pending. The refresh then puts the width back from
    // 350 to the recorded 200.6 cut to 200.
    chart->SetSize(3);
    Frame();
    EXPECT_FLOAT_EQ(chart->rectTransform().rect().width, 200);
    const auto& v = chart->mesh().vertices;
    ASSERT_EQ(v.size(), 9u * 4);
    // Corners 0 and 3 of a quad lie on either side of the piece's start point. The size counts
    // from the centre line to one edge, so a size of 3 gives a distance of 6.
    EXPECT_NEAR(Vector3::Distance(v[0].position, v[3].position), 6, 1e-4f) << "the new size";
}

TEST_F(DrawLineChart, EverySetterMarksARefreshAndARebuild) {
    DrawLineComponent* chart = Chart(100);
    chart->AddPoint({{0, 0, 0}, {50, 0, 0}});
    Frame();
    // The order matters: SetPoint(1, ...) needs the two points added above, and ClearPoint comes
    // last so that the final check finds an empty mesh.
    const std::vector<std::function<void()>> setters = {
        [&] { chart->Refresh(); },
        [&] {
            chart->AddPoint(Vector3{60, 0, 0});
        },
        [&] {
            chart->AddPoint(std::vector<Vector3>{{70, 0, 0}});
        },
        [&] {
            chart->SetPoint(1, {50, 5, 0});
        },
        [&] {
            chart->SetPoint(0, {9, 9, 0});
        },  // changes nothing, still refreshes
        [&] { chart->SetSize(2); },
        [&] { chart->SetColor(Color::red()); },
        [&] { chart->SetSmoothness(5); },
        [&] { chart->SetLineSmoothStyle(4); },
        [&] { chart->ClearPoint(); },
    };
    for (std::size_t i = 0; i < setters.size(); ++i) {
        // The count is read anew for each setter, so a setter that caused no rebuild, or two, is
        // reported under its own index.
        const int before = chart->rebuildCount();
        setters[i]();
        EXPECT_TRUE(chart->refreshPending()) << "setter " << i;
        Frame();
        EXPECT_EQ(chart->rebuildCount(), before + 1) << "setter " << i;
    }
    EXPECT_TRUE(chart->mesh().vertices.empty()) << "cleared points leave an empty mesh";
}

TEST_F(DrawLineChart, SwitchingTheLineTypeDiscardsPointsAndStyle) {
    DrawLineComponent* chart = Chart(100);
    EXPECT_EQ(chart->LineType(), LineType::Straight);
    EXPECT_NE(dynamic_cast<StraightLine*>(&chart->line()), nullptr);
    chart->AddPoint({{0, 0, 0}, {100, 0, 0}});
    chart->SetSize(4);
    chart->SetColor(Color::red());
    chart->SetSmoothness(7);
    Frame();
    // One piece gives 4 vertices. Had the smoothness of 7 been used, the chord of 100 would have
    // been cut into 14 pieces and 56 vertices.
    EXPECT_EQ(chart->mesh().vertices.size(), 4u) << "a straight chart ignores the smoothness";

    chart->SetLineType(LineType::Smooth);
    // The pointer refers to the line the chart holds now. It is not used after the switch back to
    // Straight, when line() is another object.
    auto* smooth = dynamic_cast<SmoothLine*>(&chart->line());
    ASSERT_NE(smooth, nullptr);
    EXPECT_TRUE(smooth->dataPoints.empty());
    EXPECT_EQ(smooth->size, 1);
    EXPECT_EQ(smooth->lineColor, Color::white());
    EXPECT_EQ(smooth->smoothness, 2);
    EXPECT_EQ(smooth->lineSmoothStyle, 2);
    chart->SetSmoothness(10);
    chart->SetLineSmoothStyle(3);
    chart->AddPoint({{0, 0, 0}, {100, 0, 0}});
    Frame();
    EXPECT_EQ(smooth->smoothness, 10);
    EXPECT_EQ(smooth->lineSmoothStyle, 3);
    EXPECT_EQ(chart->mesh().vertices.size(), 10u * 4) << "chord 100 in steps of 10";

    chart->SetLineType(LineType::Straight);
    EXPECT_TRUE(chart->line().dataPoints.empty()) << "switching back restores nothing";
    EXPECT_EQ(chart->line().lineColor, Color::white());
    // The switch alone does not touch the mesh being checked; the frame rebuilds it from the new
    // line, which has no points.
    Frame();
    EXPECT_TRUE(chart->mesh().vertices.empty());
}

TEST_F(DrawLineChart, AChartMadeFromDataAsSmoothDrawsASmoothLine) {
    const auto def = nlohmann::json::parse(R"({
        "name": "Chart", "rect": { "sizeDelta": [300, 80] },
        "components": [ { "type": "DrawLineComponent", "fields": { "lineType": "Smooth" } } ] })");
    SceneObject* proto = Template::Build(def, "test chart");
    ASSERT_NE(proto, nullptr);
    // The chart under test is a copy of the built prototype, so this also checks that the line
    // type from the data survives instantiation. The prototype is destroyed separately at the end.
    SceneObject* o = Instantiate(*proto, &canvasObject->transform());
    auto* chart = o->GetComponent<DrawLineComponent>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->LineType(), LineType::Smooth);
    EXPECT_NE(dynamic_cast<SmoothLine*>(&chart->line()), nullptr);
    EXPECT_FLOAT_EQ(chart->chartWidth(), 300);
    chart->AddPoint({{0, 0, 0}, {100, 0, 0}});
    Frame();
    // The smoothness is left at its default of 2, so the chord of 100 is sampled in 100 / 2 = 50
    // pieces.
    EXPECT_EQ(chart->mesh().vertices.size(), 50u * 4);
    // The element's own tint is not the line's colour.
    chart->Graphic::SetColor(Color::red());
    Frame();
    EXPECT_EQ(chart->mesh().vertices[0].color, Color32(255, 255, 255, 255));
    DestroyImmediate(proto);
}

}  // namespace
