// "Watch your run": the shipped game scene played headless, a level's run recorded from the tap
// on play to its result, replayed from the end screens, scrubbed and ended early, and the end
// screens working as before afterwards. Frames of 1/60 s, as the game's headless run has them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/BuiltinLoaders.h"
#include "base/Log.h"
#include "base/Trace.h"
#include "canvas/EventSystem.h"
#include "canvas/UIComponents.h"
#include "core/CoreComponents.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_FistStandIn.h"
#include "gameplay/Game_Move.h"
#include "gameplay/Game_RunRecorder.h"
#include "gameplay/Game_fist.h"
#include "gameplay/GameplayComponents.h"
#include "gameplay/LevelManager.h"
#include "physics/Physics.h"
#include "render/RenderComponents.h"
#include "render/Renderer.h"
#include "replay/ReplayBatch.h"
#include "replay/ReplayManager.h"
#include "resources/ResourcesComponents.h"
#include "scene/Scene.h"
#include "scene/Screen.h"
#include "scene/Time.h"
#include "screens/ReplaySlider.h"
#include "screens/ScreensComponents.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Replay.h"
#include "screens/UI_Win.h"
#include "services/ServicesComponents.h"
#include "support/Fresh.h"
#include "ui/UIManager.h"
#include "ui/UiFrameworkComponents.h"

using namespace platform;
using Replay::ReplayManager;

namespace {

/// What the test saw at one recording step, after the recorder had placed its stand-ins.
struct Sample {
    float time;
    Vector3 player, boss, rig;
    int fists;
};

class WatchYourRun : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::FreshApplication();
        Random::InitState(1);
        Screen::SetSize(1080, 1920);
        RegisterBuiltinLoaders();
        RegisterRenderComponents();
        RegisterPhysicsComponents();
        RegisterUIComponents();
        RegisterCoreComponents();
        RegisterResourcesComponents();
        RegisterUiFrameworkComponents();
        RegisterScreensComponents();
        RegisterGameplayComponents();
        RegisterServicesComponents();
        SceneRegistry::RegisterFile("Startup", "Scenes/Startup");
        SceneRegistry::RegisterFile("Game", "Scenes/Game");
    }
    void TearDown() override { Engine::Reset(); }

    static void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) Engine::Frame(1.0 / 60.0);
    }

    static UI_Base* ScreenNamed(const std::string& name) {
        UIManager* ui = UIManager::Ins().TryGet();
        return ui ? ui->Cached("UI/" + name) : nullptr;
    }
    static bool IsOpen(const std::string& name) {
        UI_Base* s = ScreenNamed(name);
        return s && s->State == UI_Base::UIState::Open && s->gameObject().activeInHierarchy();
    }
    /// Screen pixels of the centre of `control` below the screen `screen` ("" for the screen itself).
    static Vector2 CentreOf(const std::string& screen, const std::string& control) {
        UI_Base* s = ScreenNamed(screen);
        if (!s) return {-1, -1};
        Transform* t = control.empty() ? &s->transform() : s->transform().Find(control);
        auto* rt = t ? dynamic_cast<RectTransform*>(t) : nullptr;
        if (!rt) return {-1, -1};
        Vector3 c[4];
        rt->GetWorldCorners(c);
        return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
    }
    /// Press and release at `at` over two frames, as a finger would.
    static void Tap(Vector2 at) {
        EventSystem::QueuePointer(PointerAction::Down, at);
        Frames();
        EventSystem::QueuePointer(PointerAction::Up, at);
        Frames();
    }
    static void Click(const std::string& screen, const std::string& control) {
        const Vector2 at = CentreOf(screen, control);
        ASSERT_GE(at.x, 0) << control << " of " << screen << " is not there";
        Tap(at);
    }
    static Game_RunRecorder& Recorder() { return *Game_RunRecorder::Current(); }

    /// Loads the game scene, waits for the menu and taps play; the recording is then under way.
    void StartRun() {
        // As the game starts: the start-up scene (services bridge, hub, pool) loads the game scene.
        ASSERT_TRUE(SceneRegistry::LoadSceneNow("Startup"));
        for (int i = 0; i < 400 && !IsOpen("UI_Menu"); ++i) Frames();
        ASSERT_TRUE(IsOpen("UI_Menu"));
        Frames(120);  // the menu's show animation, and the swarm's twenty fists all there
        ASSERT_NE(Game_RunRecorder::Current(), nullptr) << "the game scene holds the recorder";
        EXPECT_FALSE(Recorder().IsRecording()) << "nothing is recorded before the tap";
        Click("UI_Menu", "");
        ASSERT_TRUE(GameControll::GameRun());
        ASSERT_TRUE(Recorder().IsRecording());
        player = &GameControll::Game_Move().TryGet()->transform();
        boss = &SceneObject::FindWithTag("Boos")->transform();
        rig = &SceneObject::Find("CameraRig")->transform();
        ReplayManager::Ins().OnRecordingEvent.Add([this](float t) {
            // The fists on show: the drain at the finale destroys them before the table lets go.
            int n = 0;
            for (const auto& [id, fist] : GameControll::Game_FistCreate.TryGet()->_disFist) n += bool(fist);
            samples.push_back({t, player->position(), boss->position(), rig->position(), n});
        });
    }

    /// Frames until the end screen `name` opens, then until the recording has stopped.
    void PlayUntil(const std::string& name, int maxFrames = 2500) {
        for (int i = 0; i < maxFrames && !IsOpen(name); ++i) Frames();
        if (!IsOpen(name))
            for (const auto& e : quiet.Entries()) std::fprintf(stderr, "LOG %s\n", e.text.c_str());
        ASSERT_TRUE(IsOpen(name)) << "win " << IsOpen("UI_Win") << " fail " << IsOpen("UI_Fail") << " at "
                                  << Time::time() << " s, level "
                                  << LevelManager::Ins().GetDefaultLevelInfo()->id;
        for (int i = 0; i < 5 && !Recorder().HasRecording(); ++i) Frames();
        ASSERT_TRUE(Recorder().HasRecording());
    }

    /// The recorded samples around `t`: the poses playback may show there lie between them.
    std::pair<const Sample*, const Sample*> Around(float t) const {
        const Sample* lo = &samples.front();
        const Sample* hi = &samples.back();
        for (const Sample& s : samples) {
            if (s.time <= t) lo = &s;
            if (s.time >= t) {
                hi = &s;
                break;
            }
        }
        return {lo, hi};
    }
    /// Between two samples, give or take the smooth interpolation's overshoot where a motion
    /// starts or stops (a fraction of one step's movement: under 0.05 at the finale's speed).
    static bool Between(float v, float a, float b, float eps = 0.05f) {
        return v >= std::fmin(a, b) - eps && v <= std::fmax(a, b) + eps;
    }
    /// What the player sees of the scene's moving parts: the mover, the boss, the camera rig.
    struct Scene {
        Vector3 player, boss, rig;
        Quaternion playerTurn, bossTurn;
        int fistLooks = 0;  // enabled renderers of the swarm's own fists
    };
    Scene Look() const {
        Scene s{player->position(), boss->position(), rig->position(), player->rotation(), boss->rotation(), 0};
        for (const auto& [id, fist] : GameControll::Game_FistCreate.TryGet()->_disFist)
            if (Game_fist* f = fist.TryGet())
                if (SceneObject* go = f->Target.TryGet())
                    for (Renderer* r : go->GetComponentsInChildren<Renderer>(true)) s.fistLooks += r->enabled();
        return s;
    }
    static void ExpectSameScene(const Scene& a, const Scene& b) {
        EXPECT_EQ(a.player, b.player);
        EXPECT_EQ(a.boss, b.boss);
        EXPECT_EQ(a.rig, b.rig);
        EXPECT_EQ(a.playerTurn, b.playerTurn);
        EXPECT_EQ(a.bossTurn, b.bossTurn);
        EXPECT_EQ(a.fistLooks, b.fistLooks);
    }
    int ShownStandIns() const {
        int n = 0;
        for (const auto& ref : Recorder().StandIns())
            if (Game_FistStandIn* s = ref.TryGet(); s && s->gameObject().activeSelf()) ++n;
        return n;
    }

    LogCapture quiet;
    Transform* player = nullptr;
    Transform* boss = nullptr;
    Transform* rig = nullptr;
    std::vector<Sample> samples;
};

TEST_F(WatchYourRun, TheWonRunPlaysAgainAndTheWinScreenStillLeadsToTheNextLevel) {
    LevelManager::Ins().SwitchLevel(0);
    StartRun();
    ASSERT_NE(player, nullptr);
    // Forty more fists, as a gate gives them: the straight, unsteered run then surely wins.
    GameControll::Game_FistCreate.TryGet()->Create(40);
    PlayUntil("UI_Win");
    const Vector3 bossAtTheEnd = boss->position();
    ASSERT_GT(samples.size(), 500u) << "a whole level, one sample per physics step";
    EXPECT_GT(bossAtTheEnd.z, samples.front().boss.z + 1) << "the boss slid to its marker";
    EXPECT_FALSE(Recorder().StandIns().empty());
    // Every physics step of the run is a row of both batches (they joined a step or two before
    // this test's own listener).
    ASSERT_NE(Recorder().FistBatch(), nullptr);
    ASSERT_NE(Recorder().SceneBatch(), nullptr);
    EXPECT_NEAR(Recorder().FistBatch()->RowCount(), int(samples.size()), 3);
    EXPECT_EQ(Recorder().SceneBatch()->RowCount(), Recorder().FistBatch()->RowCount());
    EXPECT_EQ(Recorder().FistBatch()->MemberCount(), int(Recorder().StandIns().size()));
    Frames(40);
    EXPECT_EQ(ShownStandIns(), 0) << "the stand-ins are off during the run";
    const Scene atTheEndScreen = Look();

    Click("UI_Win", "mBtnReplay");
    EXPECT_TRUE(Recorder().IsWatching());
    EXPECT_FALSE(ScreenNamed("UI_Win")->gameObject().activeSelf()) << "the end screen is hidden";
    EXPECT_TRUE(IsOpen("UI_Replay"));
    EXPECT_TRUE(ScreenNamed("UI_Replay")->transform().Find("mSldReplay")) << "with its slider";

    // Every pose shown lies between the recorded ones around its time.
    int checked = 0, standInChecks = 0;
    bool bossBackAtTheStart = false;
    Vector3 bossShownLast, playerShownLast;
    int standInsAtTheLastPose = -1;
    ReplayManager::Ins().OnReplayTimeChange.Add([&](float t) {
        bossShownLast = boss->position();
        playerShownLast = player->position();
        standInsAtTheLastPose = ShownStandIns();
        const auto [lo, hi] = Around(t);
        EXPECT_TRUE(Between(player->position().z, lo->player.z, hi->player.z)) << "t " << t;
        EXPECT_TRUE(Between(player->position().x, lo->player.x, hi->player.x)) << "t " << t;
        EXPECT_TRUE(Between(rig->position().z, lo->rig.z, hi->rig.z)) << "t " << t;
        EXPECT_TRUE(Between(boss->position().z, lo->boss.z, hi->boss.z)) << "t " << t;
        if (std::fabs(boss->position().z - samples.front().boss.z) < 1e-3f) bossBackAtTheStart = true;
        // The fists on show are those the run had then (a stand-in follows its fist by a step).
        const int shown = ShownStandIns();
        if (t > 0.5f) {
            EXPECT_LE(std::abs(shown - lo->fists), 3) << "t " << t;
            ++standInChecks;
        }
        ++checked;
    });
    const int steps = int(Recorder().Length() * 60) + 20;
    for (int i = 0; i < steps && Recorder().IsWatching(); ++i) Frames();
    EXPECT_FALSE(Recorder().IsWatching());
    EXPECT_GT(checked, int(samples.size()) - 5);
    EXPECT_GT(standInChecks, 100);
    EXPECT_TRUE(bossBackAtTheStart) << "playback began from the run's start";
    // Playback ends on the poses at the end of the run...
    EXPECT_FLOAT_EQ(bossShownLast.z, samples.back().boss.z);
    EXPECT_NEAR(bossShownLast.z, bossAtTheEnd.z, 1e-3f);
    EXPECT_FLOAT_EQ(playerShownLast.z, samples.back().player.z);
    // ...and then the scene is as the end screen left it: no stand-in drawn, the swarm's own
    // fists shown again, everything where it was.
    EXPECT_GT(standInsAtTheLastPose, 0) << "fists still draining when the recording stopped show at its end";
    EXPECT_EQ(ShownStandIns(), 0);
    ExpectSameScene(Look(), atTheEndScreen);

    Frames(30);
    EXPECT_TRUE(IsOpen("UI_Win")) << "the win screen is back";
    EXPECT_FALSE(IsOpen("UI_Replay"));
    ExpectSameScene(Look(), atTheEndScreen);
    const int loads = SceneRegistry::LoadCount();
    Click("UI_Win", "mBtnRestart");
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 1) << "the next level is stored";
    EXPECT_EQ(SceneRegistry::LoadCount(), loads + 1) << "and the game scene reloaded";
}

TEST_F(WatchYourRun, TheLostRunPlaysAgainAndTheFailScreenStillRestartsTheLevel) {
    LevelManager::Ins().SwitchLevel(2);
    StartRun();
    Frames(100);
    GameControll::Game_FistCreate.TryGet()->Create(-1000);  // a gate takes every fist
    PlayUntil("UI_Fail");
    const float length = Recorder().Length();
    EXPECT_NEAR(length, 100.0f / 60.0f, 0.1f) << "from the tap to the step after the result";
    Frames(40);
    Click("UI_Fail", "mBtnReplay");
    ASSERT_TRUE(Recorder().IsWatching());
    EXPECT_FALSE(ScreenNamed("UI_Fail")->gameObject().activeSelf());
    Frames(20);
    EXPECT_GT(ShownStandIns(), 10) << "the fists are back on show during the replay";
    for (int i = 0; i < 200 && Recorder().IsWatching(); ++i) Frames();
    EXPECT_EQ(ShownStandIns(), 0) << "and gone again at the end, as in the run";
    Frames(30);
    ASSERT_TRUE(IsOpen("UI_Fail"));
    const int loads = SceneRegistry::LoadCount();
    Click("UI_Fail", "mBtnRestart");
    Frames(40);
    EXPECT_EQ(SceneRegistry::LoadCount(), loads + 1) << "the fail screen hid and reloaded the level";
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 2) << "the same level";
}

TEST_F(WatchYourRun, TheSliderScrubsAndATapElsewhereEndsTheReplayEarly) {
    StartRun();
    Frames(150);
    GameControll::Game_FistCreate.TryGet()->Create(-1000);
    PlayUntil("UI_Fail");
    const float length = Recorder().Length();
    Frames(40);
    const Scene atTheEndScreen = Look();
    Click("UI_Fail", "mBtnReplay");
    Frames(30);  // the replay screen's show animation
    ASSERT_TRUE(IsOpen("UI_Replay"));

    // A finger held on the slider at its middle: paused at the moment halfway through.
    auto* slider = dynamic_cast<UI_Replay*>(ScreenNamed("UI_Replay"))->mSldReplay.TryGet();
    ASSERT_NE(slider, nullptr);
    Vector3 c[4];
    dynamic_cast<RectTransform&>(slider->transform()).GetWorldCorners(c);
    const float y = (c[0].y + c[2].y) * 0.5f;
    auto along = [&](float f) { return Vector2{c[0].x + (c[2].x - c[0].x) * f, y}; };
    EventSystem::QueuePointer(PointerAction::Down, along(0.5f));
    Frames();
    EXPECT_TRUE(slider->isHeld());
    EXPECT_FALSE(ReplayManager::Ins().isPlaying) << "paused while held";
    EXPECT_NEAR(ReplayManager::Ins().PlayTime(), 0.5f * length, 0.01f);
    auto [lo, hi] = Around(0.5f * length);
    EXPECT_TRUE(Between(player->position().z, lo->player.z, hi->player.z));
    Frames(10);
    EXPECT_NEAR(ReplayManager::Ins().PlayTime(), 0.5f * length, 0.01f) << "still paused";
    // Dragged back to a quarter, then let go: it plays on from there.
    EventSystem::QueuePointer(PointerAction::Move, along(0.25f));
    Frames();
    std::tie(lo, hi) = Around(0.25f * length);
    EXPECT_TRUE(Between(player->position().z, lo->player.z, hi->player.z));
    EventSystem::QueuePointer(PointerAction::Up, along(0.25f));
    Frames();
    EXPECT_TRUE(ReplayManager::Ins().isPlaying);
    EXPECT_TRUE(Recorder().IsWatching()) << "a tap on the slider does not end the replay";
    Frames(5);
    EXPECT_GT(ReplayManager::Ins().PlayTime(), 0.25f * length);
    EXPECT_LT(ReplayManager::Ins().PlayTime(), 0.5f * length);
    EXPECT_NEAR(slider->value(), ReplayManager::Ins().PlayTime() / length, 0.02f)
        << "it follows the play time";

    // A tap above the slider ends the replay at once, the scene as the end screen left it.
    Tap({540, 1400});
    EXPECT_FALSE(Recorder().IsWatching());
    ExpectSameScene(Look(), atTheEndScreen);
    EXPECT_EQ(ShownStandIns(), 0);
    Frames(30);
    EXPECT_TRUE(IsOpen("UI_Fail"));
    EXPECT_FALSE(IsOpen("UI_Replay"));
}

TEST_F(WatchYourRun, WithoutARecordingTheReplayButtonDoesNothing) {
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Game"));
    Frames(60);
    UIManager::Ins()->LoadUIAsy<UI_Win>();
    Frames(40);
    ASSERT_TRUE(IsOpen("UI_Win"));
    Click("UI_Win", "mBtnReplay");
    EXPECT_TRUE(IsOpen("UI_Win")) << "nothing recorded: the screen stays";
    EXPECT_FALSE(Recorder().IsWatching());
    EXPECT_TRUE(quiet.Has(LogLevel::Warning, "UI_Replay.Watch: there is no recorded run to play"));
}

/// The trace of one short run that is lost, replayed and left through restart.
std::string TracedRunWithAReplay(WatchYourRun* self, void (*drive)(WatchYourRun*)) {
    (void)self;
    const char* base = std::getenv("FISTWAVE_TEST_TMP");
    std::filesystem::path dir = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = (dir / (std::string("watch_") + info->name() + ".jsonl")).string();
    EXPECT_TRUE(Trace::Open(path));
    drive(self);
    Trace::Close();
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class WatchYourRunTraced : public WatchYourRun {
public:
    void Drive() {
        StartRun();
        Frames(80);
        GameControll::Game_FistCreate.TryGet()->Create(-1000);
        PlayUntil("UI_Fail");
        Frames(40);
        Click("UI_Fail", "mBtnReplay");
        for (int i = 0; i < 200 && Recorder().IsWatching(); ++i) Frames();
        Frames(30);
        Click("UI_Fail", "mBtnRestart");
        Frames(40);
    }
};

TEST_F(WatchYourRunTraced, ReplayLinesFollowTheRecorderAndTheTraceIsTheSameEveryTime) {
    auto drive = [](WatchYourRun* t) { static_cast<WatchYourRunTraced*>(t)->Drive(); };
    const std::string first = TracedRunWithAReplay(this, drive);
    // A fresh application, the same seed and the same input.
    TearDown();
    samples.clear();
    SetUp();
    const std::string second = TracedRunWithAReplay(this, drive);
    EXPECT_EQ(first, second) << "the same seed and input, replay included, trace byte for byte alike";

    std::vector<nlohmann::json> replay;
    std::istringstream lines(first);
    for (std::string line; std::getline(lines, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["type"] == "replay") replay.push_back(j);
    }
    ASSERT_EQ(replay.size(), 4u);
    EXPECT_EQ(replay[0]["action"], "record");
    EXPECT_EQ(replay[0]["length"], 0);
    EXPECT_EQ(replay[1]["action"], "stop");
    EXPECT_EQ(replay[2]["action"], "play");
    EXPECT_EQ(replay[3]["action"], "end");
    const double length = replay[1]["length"].get<double>();
    EXPECT_NEAR(length, 80.0 / 60.0, 0.1);
    EXPECT_EQ(replay[2]["length"].get<double>(), length);
    EXPECT_EQ(replay[3]["length"].get<double>(), length);
    EXPECT_GE(replay[3]["frame"].get<int>() - replay[2]["frame"].get<int>(), int(length * 60) - 2)
        << "played at game speed";
}
