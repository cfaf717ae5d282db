#pragma once
// A fresh application for the gameplay components: an empty store in memory, a temporary content
// folder holding a fist template, the gain effect and the screens the run opens, and builders for
// the scene rig (player, swarm, screens, camera) and the things on the track.
#include <gtest/gtest.h>

#include <string>

#include "canvas/Canvas.h"
#include "canvas/CanvasScaler.h"
#include "canvas/UIComponents.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_Move.h"
#include "gameplay/Game_SliderMove.h"
#include "gameplay/Game_fist.h"
#include "gameplay/GameplayComponents.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsBody.h"
#include "prefs/Prefs.h"
#include "render/RenderComponents.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"
#include "screens/ScreensComponents.h"
#include "screens/UI_Game.h"
#include "support/ContentDir.h"
#include "ui/UIManager.h"
#include "ui/UiFrameworkComponents.h"

namespace gameplaytest {

using namespace platform;

/// The fist template: a root and a child trigger sphere tagged "Fist".
inline constexpr const char* kFistTemplate = R"({"name": "Fist", "children": [
    {"name": "Hit", "tag": "Fist",
     "components": [{"type": "SphereCollider", "fields": {"isTrigger": true, "radius": 0.15}}]}]})";

/// The gain effect: a one-second particle system.
inline constexpr const char* kGainTemplate = R"({"name": "FX_add", "components": [
    {"type": "ParticleSystem", "fields": {"duration": 1, "loop": false, "rateOverTime": 10}}]})";

/// A screen template with the screen's class on its full-screen root.
inline std::string ScreenTemplate(const std::string& type, const std::string& fields = "{}",
                                  const std::string& children = "") {
    std::string s = R"({"name": ")" + type +
                    R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        "components": [{"type": ")" +
                    type + R"(", "fields": )" + fields + "}]";
    if (!children.empty()) s += R"(, "children": [)" + children + "]";
    return s + "}";
}

/// The HUD with its swarm-size badge (mNumBg with the text mNumText).
inline std::string HudTemplate() {
    return ScreenTemplate(
        "UI_Game",
        R"({"mNumBg": {"ref": "mNumBg", "component": "Image"},
            "mNumText": {"ref": "mNumBg/mNumText", "component": "Text"}})",
        R"({"name": "mNumBg", "rect": {"sizeDelta": [100, 100]}, "components": [{"type": "Image"}],
            "children": [{"name": "mNumText", "rect": {"sizeDelta": [100, 100]},
                          "components": [{"type": "Text"}]}]})");
}

class GameplayTest : public testsupport::ContentDir {
protected:
    void SetUp() override {
        ContentDir::SetUp();
        Prefs::OpenInMemory();
        Screen::SetSize(1080, 1920);
        RegisterPhysicsComponents();
        RegisterRenderComponents();
        RegisterUIComponents();
        RegisterUiFrameworkComponents();
        RegisterScreensComponents();
        RegisterGameplayComponents();
        Write("Prefabs/Fist.json", kFistTemplate);
        Write("Prefabs/Effects/FX_add.json", kGainTemplate);
        Write("UI/UI_Game.json", HudTemplate());
        Write("UI/UI_Win.json", ScreenTemplate("UI_Win"));
        Write("UI/UI_Fail.json", ScreenTemplate("UI_Fail"));
        UI_Game::SlefDelta = {0, 0};
        UI_Game::IsDown = false;
    }
    void TearDown() override {
        UI_Game::SlefDelta = {0, 0};
        UI_Game::IsDown = false;
        ContentDir::TearDown();
    }

    /// Frames of `dt` seconds (one physics step each at the default 0.02).
    static void Frames(int n = 1, double dt = 0.02) {
        for (int i = 0; i < n; ++i) Engine::Frame(dt);
    }

    // ---- the scene rig --------------------------------------------------------------------------

    /// "Player" with the forward mover and the steering; its child "Swarm" with the swarm and a
    /// kinematic body, turned so that the fists' local disc lies flat. Fists spawn from Start on.
    void BuildRig(int initCount = 0) {
        player = SceneObject::Create("Player");
        move = player->AddComponent<Game_Move>();
        slider = player->AddComponent<Game_SliderMove>();
        swarmObject = SceneObject::Create("Swarm");
        swarmObject->transform().SetParent(&player->transform(), false);
        swarmObject->transform().SetLocalEulerAngles({-90, 0, 0});
        swarmObject->AddComponent<PhysicsBody>()->SetIsKinematic(true);
        swarm = swarmObject->AddComponent<Game_FistCreate>();
        swarm->initCount = initCount;
    }

    /// Spawns `n` fists through Create and runs frames until they are all there.
    void Spawn(int n) {
        const std::size_t goal = swarm->_disFist.size() + std::size_t(n);
        swarm->Create(n);
        for (int i = 0; i < 3 * n + 3 && swarm->_disFist.size() < goal; ++i) Frames();
        ASSERT_EQ(swarm->_disFist.size(), goal);
    }

    /// A canvas, its scaler and the screen manager, as the game scene has them.
    void BuildScreens() {
        SceneObject* canvas = SceneObject::CreateUI("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>()->SetReferenceResolution({720, 1280});
        screens = SceneObject::Create("UIRoot")->AddComponent<UIManager>();
    }

    /// Opens the HUD through the screen manager (one frame); it registers itself.
    UI_Game* OpenHud() {
        if (!screens) BuildScreens();
        screens->LoadUIAsy<UI_Game>();
        Frames();
        Frames();
        return Loaded<UI_Game>();
    }

    /// The loaded screen of class T, or nullptr.
    template <class T>
    T* Loaded() const {
        return screens ? dynamic_cast<T*>(screens->Cached("UI/" + UIManager::ScreenName<T>())) : nullptr;
    }

    /// The HUD's badge text (defined apart: platform/ui/Text.h and platform/TextMesh.h cannot meet).
    static std::string Badge(UI_Game* hud);

    /// A renderer with its own material of main colour `main` and "_SColor" `shadow` on `o`.
    static Material* Paint(SceneObject* o, Color main, Color shadow) {
        Material* m = Material::Create(static_cast<Shader*>(nullptr));
        m->SetColor(main);
        m->SetColor("_SColor", shadow);
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(m);
        return m;
    }

    /// The first fist of the swarm (by id) and its trigger collider.
    Game_fist* FirstFist() const { return swarm->_disFist.begin()->second.TryGet(); }
    static Collider* HitCollider(Game_fist* fist) {
        return fist->transform().GetChild(0)->gameObject().GetComponent<Collider>();
    }

    SceneObject* player = nullptr;
    SceneObject* swarmObject = nullptr;
    Game_FistCreate* swarm = nullptr;
    Game_Move* move = nullptr;
    Game_SliderMove* slider = nullptr;
    UIManager* screens = nullptr;
};

}  // namespace gameplaytest
