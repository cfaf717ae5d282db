#pragma once
// Shared scaffolding of the UI layer tests: a fresh application at 1080 x 1920 with a screen-space
// canvas, and helpers to place elements.
#include <gtest/gtest.h>

#include <string>

#include "canvas/Canvas.h"
#include "canvas/EventSystem.h"
#include "canvas/Image.h"
#include "canvas/UIComponents.h"
#include "canvas/UILayout.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

namespace uitest {

using namespace platform;

inline RectTransform& RT(SceneObject* o) { return static_cast<RectTransform&>(o->transform()); }

/// Where an element sits in its parent.
struct Place {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{};
    Vector2 sizeDelta{100, 100};
};

/// A UI object under `parent`, placed as given.
inline SceneObject* MakeUI(const std::string& name, SceneObject* parent, const Place& p = {}) {
    SceneObject* o = SceneObject::CreateUI(name);
    if (parent) o->transform().SetParent(&parent->transform(), false);
    RectTransform& rt = RT(o);
    rt.SetAnchorMin(p.anchorMin);
    rt.SetAnchorMax(p.anchorMax);
    rt.SetPivot(p.pivot);
    rt.SetSizeDelta(p.sizeDelta);
    rt.SetAnchoredPosition(p.anchoredPosition);
    return o;
}

/// A centred box of `size` at `centre` (canvas units from the canvas centre) with an Image.
inline Image* Box(const std::string& name, SceneObject* parent, Vector2 centre, Vector2 size) {
    SceneObject* o = MakeUI(name, parent, Place{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, centre, size});
    return o->AddComponent<Image>();
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Screen::SetSize(1080, 1920);
        RegisterUIComponents();
        canvasObject = SceneObject::CreateUI("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        SceneObject* es = SceneObject::Create("EventSystem");
        eventSystem = es->AddComponent<EventSystem>();
    }
    void TearDown() override {
        Engine::Reset();
        Screen::SetSize(1080, 1920);
    }

    static void Frame() { Engine::Frame(1.0 / 60); }
    /// A press and a release at `screen` in one frame.
    static void Tap(Vector2 screen, int pointerId = 0) {
        EventSystem::QueuePointer(PointerAction::Down, screen, pointerId);
        EventSystem::QueuePointer(PointerAction::Up, screen, pointerId);
        Frame();
    }
    static void Pointer(PointerAction a, Vector2 screen, int pointerId = 0) {
        EventSystem::QueuePointer(a, screen, pointerId);
        Frame();
    }

    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    EventSystem* eventSystem = nullptr;
};

}  // namespace uitest
