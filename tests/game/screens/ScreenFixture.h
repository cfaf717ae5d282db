#pragma once
// A fresh application for the game screens: an empty store in memory, a temporary content folder
// for screen templates, a 1080 x 1920 screen-space canvas with its scaler, the screen manager and
// the event system.
#include <gtest/gtest.h>

#include <string>

#include "canvas/Canvas.h"
#include "canvas/CanvasScaler.h"
#include "canvas/EventSystem.h"
#include "canvas/UIComponents.h"
#include "gameplay/GameControll.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"
#include "scene/Transform.h"
#include "screens/ScreensComponents.h"
#include "support/ContentDir.h"
#include "ui/UIManager.h"
#include "ui/UiFrameworkComponents.h"

namespace screenstest {

/// A full-screen rectangle.
inline constexpr const char* kFull =
    R"("rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]})";

/// A reference field to the component `type` on the object at `path` in the template.
inline std::string RefTo(const std::string& path, const std::string& type) {
    return R"({"ref": ")" + path + R"(", "component": ")" + type + R"("})";
}

/// A child object of 200 x 100 units at `pos` with the given components.
inline std::string Child(const std::string& name, const std::string& components,
                         const std::string& pos = "[0, 0]", const std::string& children = "") {
    std::string s = R"({"name": ")" + name + R"(", "rect": {"anchoredPosition": )" + pos +
                    R"(, "sizeDelta": [200, 100]}, "components": [)" + components + "]";
    if (!children.empty()) s += R"(, "children": [)" + children + "]";
    return s + "}";
}

class ScreenTest : public testsupport::ContentDir {
protected:
    void SetUp() override {
        ContentDir::SetUp();
        platform::Prefs::OpenInMemory();
        GameControll::ResetStatics();
        platform::Screen::SetSize(1080, 1920);
        platform::RegisterUIComponents();
        RegisterUiFrameworkComponents();
        RegisterScreensComponents();
        BuildScreenScene();
    }
    /// The canvas, event system and screen manager of a game scene, in the active scene.
    void BuildScreenScene() {
        platform::SceneObject* canvasObject = platform::SceneObject::CreateUI("Canvas");
        canvasObject->AddComponent<platform::Canvas>();
        canvasObject->AddComponent<platform::CanvasScaler>()->SetReferenceResolution({720, 1280});
        platform::SceneObject::Create("EventSystem")->AddComponent<platform::EventSystem>();
        ma = platform::SceneObject::Create("UIRoot")->AddComponent<UIManager>();
    }
    void TearDown() override {
        ContentDir::TearDown();
        platform::Screen::SetSize(1080, 1920);
    }

    static void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) platform::Engine::Frame(1.0 / 60);
    }
    /// Runs frames until `seconds` of game time have passed.
    static void Seconds(float seconds) { Frames(int(seconds * 60.0f + 0.5f)); }
    template <class T>
    T* Loaded() const {
        return dynamic_cast<T*>(ma->Cached("UI/" + UIManager::ScreenName<T>()));
    }
    /// Requests the screen and runs the frame that loads it.
    template <class T>
    T* Open(const UIParams& p = {}) {
        ma->LoadUIAsy<T>(p);
        Frames();
        return Loaded<T>();
    }
    static platform::RectTransform& Rect(platform::Component* c) {
        return dynamic_cast<platform::RectTransform&>(c->transform());
    }
    static void Tap(platform::Vector2 screen) {
        platform::EventSystem::QueuePointer(platform::PointerAction::Down, screen);
        platform::EventSystem::QueuePointer(platform::PointerAction::Up, screen);
        Frames();
    }

    UIManager* ma = nullptr;
};

}  // namespace screenstest
