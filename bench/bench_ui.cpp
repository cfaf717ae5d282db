// Cost of UI hit-testing and pointer event delivery on a canvas of 500 graphics, and of the
// layout pass that prepares them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/Button.h"
#include "canvas/Canvas.h"
#include "canvas/EventSystem.h"
#include "canvas/Image.h"
#include "canvas/UIComponents.h"
#include "canvas/UILayout.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

using namespace platform;

namespace {

/// A 1080 x 1920 overlay canvas with `panels` full-width rows, each holding `perPanel` buttons
/// with an image (500 graphics for 10 x 50 including the rows' own images).
void BuildCanvas(int panels, int perPanel) {
    Engine::Reset();
    Screen::SetSize(1080, 1920);
    RegisterUIComponents();
    SceneObject* canvasObj = SceneObject::CreateUI("Canvas");
    canvasObj->AddComponent<Canvas>();
    SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    const float rowH = 1920.0f / panels;
    for (int p = 0; p < panels; ++p) {
        SceneObject* row = SceneObject::CreateUI("row" + std::to_string(p));
        row->transform().SetParent(&canvasObj->transform(), false);
        auto& rt = static_cast<RectTransform&>(row->transform());
        rt.SetAnchorMin({0, 0});
        rt.SetAnchorMax({1, 0});
        rt.SetPivot({0.5f, 0});
        rt.SetSizeDelta({0, rowH});
        rt.SetAnchoredPosition({0, rowH * p});
        row->AddComponent<Image>()->SetRaycastTarget(false);
        const float cellW = 1080.0f / perPanel;
        for (int i = 0; i < perPanel - 1; ++i) {
            SceneObject* b = SceneObject::CreateUI("b");
            b->transform().SetParent(&row->transform(), false);
            auto& br = static_cast<RectTransform&>(b->transform());
            br.SetAnchorMin({0, 0});
            br.SetAnchorMax({0, 1});
            br.SetPivot({0, 0.5f});
            br.SetSizeDelta({cellW * 0.9f, -4});
            br.SetAnchoredPosition({cellW * i, 0});
            Image* img = b->AddComponent<Image>();
            auto* button = b->AddComponent<Button>();
            button->SetTargetGraphic(Ref<Graphic>(img));
        }
    }
    Engine::Frame(1.0 / 60);
}

struct Lcg {
    uint32_t s = 12345;
    float Next(float range) {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24) * range;
    }
};

/// One hit-test against the draw list of 500 graphics at a random screen point.
void BM_Raycast500(benchmark::State& state) {
    BuildCanvas(10, 50);
    Lcg rng;
    for (auto _ : state) benchmark::DoNotOptimize(UILayout::Raycast({rng.Next(1080), rng.Next(1920)}));
    state.counters["graphics"] = double(UILayout::DrawList().size());
    Engine::Reset();
}
BENCHMARK(BM_Raycast500)->Unit(benchmark::kMicrosecond);

/// One delivered pointer event (a touch pressing, moving and releasing over the buttons in turn):
/// hit-test, enter/exit, press, drag checks, release and click, as the Input stage runs them.
void BM_PointerEvent500(benchmark::State& state) {
    BuildCanvas(10, 50);
    Lcg rng;
    int step = 0;
    Vector2 at{};
    for (auto _ : state) {
        PointerAction a = step == 0   ? PointerAction::Down
                          : step == 1 ? PointerAction::Move
                                      : PointerAction::Up;
        if (step == 0)
            at = {rng.Next(1080), rng.Next(1920)};
        else if (step == 1)
            at = at + Vector2{rng.Next(4), 0};
        EventSystem::QueuePointer(a, at, 0);
        EventSystem::DeliverQueued();
        step = (step + 1) % 3;
    }
    state.counters["graphics"] = double(UILayout::DrawList().size());
    Engine::Reset();
}
BENCHMARK(BM_PointerEvent500)->Unit(benchmark::kMicrosecond);

/// The layout pass (rectangles, draw list; meshes unchanged) over rows x buttons: 500 graphics, and
/// a screen-sized canvas of 16.
void BM_LayoutPass(benchmark::State& state) {
    BuildCanvas(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) UILayout::Update(true);
    state.counters["graphics"] = double(UILayout::DrawList().size());
    Engine::Reset();
}
BENCHMARK(BM_LayoutPass)->Args({10, 50})->Args({2, 8})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
