// One frame with the main menu open and its hint pulsing: the UI work of a menu frame (layout,
// tweens, event system, the menu's own callbacks). The scene holds only the canvas, the event
// system and the screen manager, so the frame is the UI work.
#include <benchmark/benchmark.h>

#include "app/Application.h"
#include "base/Log.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasScaler.h"
#include "canvas/EventSystem.h"
#include "gameplay/GameControll.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"
#include "screens/UI_Menu.h"
#include "ui/UIManager.h"

namespace {

void BM_MenuFrame(benchmark::State& state) {
    using namespace platform;
    Log::SetStderr(false);
    Engine::Reset();
    Prefs::OpenInMemory();
    Screen::SetSize(1080, 1920);
    fistwave::RegisterGame();
    SceneObject* canvasObject = SceneObject::CreateUI("Canvas");
    canvasObject->AddComponent<Canvas>();
    canvasObject->AddComponent<CanvasScaler>()->SetReferenceResolution({1080, 1920});
    SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    UIManager* ma = SceneObject::Create("UIRoot")->AddComponent<UIManager>();
    ma->LoadUIAsy<UI_Menu>(UIParams{});
    // Let the menu load and finish its show animation; the hint keeps pulsing.
    for (int i = 0; i < 120; ++i) Engine::Frame(1.0 / 60);
    if (!ma->Cached("UI/UI_Menu")) state.SkipWithError("the menu did not open");
    SceneObject* tips = SceneObject::Find("mTips");
    float before = tips ? tips->transform().localScale().x : 0;
    for (int i = 0; i < 7; ++i) Engine::Frame(1.0 / 60);
    if (!tips || tips->transform().localScale().x == before) state.SkipWithError("the hint is not pulsing");
    state.counters["hintScale"] = tips ? tips->transform().localScale().x : 0;
    for (auto _ : state) Engine::Frame(1.0 / 60);
    Engine::Reset();
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
