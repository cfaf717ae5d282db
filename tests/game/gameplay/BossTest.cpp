#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "animation/Animator.h"
#include "base/Log.h"
#include "gameplay/Game_HurtBoss.h"
#include "gameplay/Game_Level.h"
#include "render/Camera.h"
#include "screens/UI_Win.h"

using namespace gameplaytest;

namespace {

constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1};
const Color kOrange{1, 0.5f, 0, 1};
const Color kShade{0.4f, 0.2f, 0, 1};
constexpr float kBossZ = 100;
constexpr float kMarkerLength = 12;  // marker i covers z = 100 + 12 i +- 6

class Boss : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        BuildScreens();
        hud = OpenHud();
        BuildRig();
        cameraRig = SceneObject::Create("CameraRig");
        cameraRig->transform().SetPosition({0, 6, kBossZ - 10});
        mainCamera = SceneObject::Create("Main Camera");
        mainCamera->SetTag("MainCamera");
        mainCamera->transform().SetParent(&cameraRig->transform(), false);
        mainCamera->AddComponent<Camera>();
    }

    /// A static box the boss can rest on, centred at z, its top at y = 0.5.
    static SceneObject* Slab(const std::string& name, float z) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetPosition({0, 0, z});
        o->AddComponent<BoxCollider>()->SetSize({3, 1, kMarkerLength});
        return o;
    }
    /// The ground under the boss and markers "Level_1".."Level_8" beyond it.
    void BuildFinishLine() {
        Slab("Ground", kBossZ);
        for (int i = 1; i <= 8; ++i) {
            SceneObject* m = Slab("Level_" + std::to_string(i), kBossZ + kMarkerLength * float(i));
            Paint(m, kOrange, kShade);
            markers.push_back(m->AddComponent<Game_Level>());
        }
    }
    /// The boss standing on the ground: tag "Boos", layer "Enemy", a dynamic body, an animator
    /// and its skin's renderer on child 1.
    Game_HurtBoss* BuildBoss() {
        bossObject = SceneObject::Create("Boos_Orc");
        bossObject->SetTag("Boos");
        bossObject->SetLayer(Layers::NameToLayer("Enemy"));
        bossObject->transform().SetPosition({0, 1.05f, kBossZ});
        bossObject->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
        bossObject->AddComponent<PhysicsBody>()->SetFreezeRotation(true);
        bossAnim = bossObject->AddComponent<Animator>();
        for (const char* name : {"Rig", "Skin"}) {
            SceneObject* c = SceneObject::Create(name);
            c->transform().SetParent(&bossObject->transform(), false);
        }
        Paint(&bossObject->transform().GetChild(1)->gameObject(), kOrange, kShade);
        return bossObject->AddComponent<Game_HurtBoss>();
    }
    Material* Drawn(SceneObject* o) const { return o->GetComponent<Renderer>()->renderMaterial(0); }
    Material* BossSkin() const { return Drawn(&bossObject->transform().GetChild(1)->gameObject()); }
    Material* Marker(int n) const { return Drawn(&markers[std::size_t(n - 1)]->gameObject()); }
    float BossZ() const { return bossObject->transform().position().z; }
    /// The swarm at `n` fists without spawning them (the boss reads only the count).
    void SwarmOf(int n) {
        swarm->_disFist.clear();
        for (int i = 0; i < n; ++i) swarm->_disFist[100000 + i] = {};
    }
    /// A fist's collider reaching the boss (taken before SwarmOf replaces the table).
    void Touch(Game_HurtBoss* boss) {
        if (!fistCollider) fistCollider = HitCollider(FirstFist());
        boss->OnTriggerEnter(*fistCollider);
    }

    UI_Game* hud = nullptr;
    SceneObject* cameraRig = nullptr;
    SceneObject* mainCamera = nullptr;
    SceneObject* bossObject = nullptr;
    Animator* bossAnim = nullptr;
    std::vector<Game_Level*> markers;
    Collider* fistCollider = nullptr;
};

TEST_F(Boss, TheTierTableMapsSwarmSizesToMarkers) {
    Game_HurtBoss* boss = BuildBoss();
    Frames();
    struct Case {
        int fists, marker;
    };
    for (Case c : {Case{0, 1}, Case{9, 1}, Case{10, 2}, Case{14, 2}, Case{15, 3}, Case{24, 4}, Case{25, 5},
                   Case{34, 6}, Case{35, 7}, Case{39, 7}, Case{40, 8}, Case{9999, 8}, Case{10000, 0}})
        EXPECT_EQ(boss->LevelFor(c.fists), c.marker) << c.fists << " fists";
}

class BossTier : public Boss, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(BossTier, TheSwarmSizeAtContactPicksTheMarkerTheBossSlidesTo) {
    const auto [fists, marker] = GetParam();
    BuildFinishLine();
    Game_HurtBoss* boss = BuildBoss();
    Spawn(1);
    Frames(10);
    fistCollider = HitCollider(FirstFist());
    SwarmOf(fists);
    GameControll::SetGameRun(true);
    Touch(boss);
    Frames(300);  // 6 s: the longest slide, 96 units at 20 a second, takes 4.8 s
    EXPECT_NEAR(BossZ(), markers[std::size_t(marker - 1)]->transform().position().z, 1e-3);
    EXPECT_FALSE(GameControll::GameRun());
}

INSTANTIATE_TEST_SUITE_P(Boss, BossTier,
                         ::testing::Values(std::pair{9, 1}, std::pair{10, 2}, std::pair{40, 8}));

TEST_F(Boss, TheFinaleSpeedsUpDrainsTheSwarmOverTheSlideAndOpensTheWinScreenAtItsEnd) {
    // Boss at z = 100, marker 5 at z = 160, speed 5: the speed becomes 20 and the slide takes 3 s.
    BuildFinishLine();
    Game_HurtBoss* boss = BuildBoss();
    Spawn(25);  // 25 fists earn marker 5
    Frames(10);
    ASSERT_FLOAT_EQ(markers[4]->transform().position().z, 160);
    ASSERT_NEAR(BossZ(), kBossZ, 1e-3);
    ASSERT_EQ(Marker(5)->color(), Color::white());
    GameControll::SetGameRun(true);
    const float speed = move->MoveSpeed;

    Touch(boss);
    EXPECT_FLOAT_EQ(move->MoveSpeed, speed * 4);
    EXPECT_TRUE(bossAnim->IsTriggerSet("BossDeath"));
    Touch(boss);  // a second fist changes nothing
    EXPECT_FLOAT_EQ(move->MoveSpeed, speed * 4);

    std::vector<int> badge;
    for (int i = 0; i < 145; ++i) {  // 2.9 s
        Frames();
        badge.push_back(std::stoi(Badge(hud)));
    }
    EXPECT_TRUE(std::is_sorted(badge.rbegin(), badge.rend())) << "the HUD count runs down";
    EXPECT_GT(badge.front(), 20);
    EXPECT_LT(badge.back(), 3);
    EXPECT_GT(BossZ(), 150);
    EXPECT_LT(BossZ(), 160);
    EXPECT_TRUE(GameControll::GameRun());
    EXPECT_EQ(Loaded<UI_Win>(), nullptr) << "no win screen before the slide ends";
    EXPECT_EQ(hud->State, UI_Base::UIState::Open);
    // The main camera went to its finale pose relative to its rig.
    EXPECT_LT((mainCamera->transform().localPosition() - boss->CamerBoosPos).magnitude(), 1e-4);
    EXPECT_LT(
        Quaternion::Angle(mainCamera->transform().localRotation(), Quaternion::Euler(boss->CamerBoosRoe)),
        0.01f);

    Frames(8);  // past 3 s, and the frame that loads the win screen
    EXPECT_NEAR(BossZ(), 160, 1e-3);
    EXPECT_FALSE(GameControll::GameRun());
    EXPECT_TRUE(bossAnim->IsTriggerSet("Death"));
    EXPECT_EQ(hud->State, UI_Base::UIState::Close);
    EXPECT_NE(Loaded<UI_Win>(), nullptr);
    EXPECT_EQ(Badge(hud), "0");
    EXPECT_TRUE(swarm->_disFist.empty());
    EXPECT_EQ(BossSkin()->color(), kGrey);
    EXPECT_EQ(BossSkin()->GetColor("_SColor"), kGrey);
    // The boss rests on marker 5, lit in its own colours; the markers it passed are white again.
    Frames(5);
    EXPECT_EQ(Marker(5)->color(), kOrange);
    EXPECT_EQ(Marker(5)->GetColor("_SColor"), kShade);
    for (int n : {1, 2, 3, 4, 6, 7, 8}) EXPECT_EQ(Marker(n)->color(), Color::white()) << "marker " << n;
}

TEST_F(Boss, MarkersRegisterByTheirLastDigitAndLightOnlyForTheBoss) {
    BuildFinishLine();
    Frames();
    ASSERT_EQ(swarm->DicLevel.size(), 8u);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(swarm->DicLevel[n].TryGet(), &markers[std::size_t(n - 1)]->transform());
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(Marker(n)->color(), Color::white());
        EXPECT_EQ(Marker(n)->GetColor("_SColor"), Color::white());
    }
    // An enemy that is not the boss lands on marker 2: it stays white.
    SceneObject* grunt = SceneObject::Create("Grunt");
    grunt->SetLayer(Layers::NameToLayer("Enemy"));
    grunt->transform().SetPosition({0, 1.05f, kBossZ + 2 * kMarkerLength});
    grunt->AddComponent<BoxCollider>();
    grunt->AddComponent<PhysicsBody>();
    // And a "Boos" on the default layer lands on marker 3: white as well.
    SceneObject* impostor = SceneObject::Create("Boos_Copy");
    impostor->transform().SetPosition({0, 1.05f, kBossZ + 3 * kMarkerLength});
    impostor->AddComponent<BoxCollider>();
    impostor->AddComponent<PhysicsBody>();
    Frames(20);
    EXPECT_EQ(Marker(2)->color(), Color::white());
    EXPECT_EQ(Marker(3)->color(), Color::white());
}

TEST_F(Boss, BadMarkerNamesAndDuplicatesAreLogged) {
    SceneObject* unnamed = Slab("Marker", 0);
    Paint(unnamed, kOrange, kShade);
    unnamed->AddComponent<Game_Level>();
    SceneObject* first = Slab("A_4", 20);
    first->AddComponent<Game_Level>();
    SceneObject* twin = Slab("B_4", 40);
    twin->AddComponent<Game_Level>();
    LogCapture log;
    Frames();
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "a marker number as the last character of the name is missing"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "marker 4 is already registered by A_4"));
    EXPECT_EQ(swarm->DicLevel.size(), 1u);
    EXPECT_EQ(swarm->DicLevel[4].TryGet(), &first->transform());
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "the material of its renderer is missing"));
    EXPECT_EQ(Drawn(unnamed)->color(), Color::white()) << "still set up for lighting";
}

TEST_F(Boss, WithoutItsMarkerTheFinaleEndsAtOnceAndTheRunIsStillWon) {
    Game_HurtBoss* boss = BuildBoss();
    Spawn(1);
    Frames(5);
    GameControll::SetGameRun(true);
    LogCapture log;
    Touch(boss);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "finish-line marker 1 in DicLevel is missing"));
    Frames(5);
    EXPECT_NEAR(BossZ(), kBossZ, 0.1);
    EXPECT_FALSE(GameControll::GameRun());
    EXPECT_NE(Loaded<UI_Win>(), nullptr);
}

}  // namespace
