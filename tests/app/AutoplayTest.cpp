// The autoplayer plays every shipped track from the start-up scene with the engine's real frame
// loop, as the --autoplay run does: taking the better gate of each pair wins the level (the boss
// slides to a marker), taking the worse one loses it; its taps on the end screens continue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/Application.h"
#include "app/Autoplayer.h"
#include "base/Log.h"
#include "gameplay/GameControll.h"
#include "gameplay/LevelManager.h"
#include "render/Camera.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/Screen.h"
#include "scene/Time.h"
#include "support/Fresh.h"

using namespace platform;
using fistwave::Autoplayer;
using fistwave::AutoplayRun;
using fistwave::GatePolicy;

namespace {

constexpr double kDt = 1.0 / 60;

struct Played {
    bool finished = false;
    AutoplayRun run;
    /// Stored level index once the end screen's button has reloaded the game scene (-1: no reload).
    int levelAfter = -1;
    /// Highest and lowest viewport y of the swarm while running towards the boss (0 = bottom).
    float swarmTop = -1, swarmBottom = 2;
    /// Viewport point of the boss's chest when the end screen opened.
    Vector3 bossView{};
    std::string errors;
};

/// Plays level index `level` (track level % 5 + 1) to its end screen and through its button.
Played Play(int level, GatePolicy policy) {
    testsupport::FreshApplication();
    fistwave::RegisterGame();
    Screen::SetSize(1080, 1920);
    Random::InitState(1234 + static_cast<uint64_t>(level));
    LevelManager::Ins().SwitchLevel(level);
    SceneRegistry::LoadSceneNow("Startup");
    Autoplayer player(policy);
    Played out;
    LogCapture log;
    long frame = 0;
    // A bound on the loop, far beyond any track (two minutes of game time).
    for (; frame < 60 * 120 && player.Runs().empty(); ++frame) {
        player.BeforeFrame(frame);
        Engine::Frame(kDt);
        SceneObject* swarm = SceneObject::Find("Player/Swarm");
        SceneObject* boss = SceneObject::FindWithTag("Boos");
        Camera* camera = Camera::main();
        if (GameControll::GameRun() && swarm && boss && camera &&
            swarm->transform().position().z < boss->transform().position().z - 3) {
            const float y = camera->WorldToViewportPoint(swarm->transform().position()).y;
            out.swarmTop = std::max(out.swarmTop, y);
            out.swarmBottom = std::min(out.swarmBottom, y);
        }
    }
    for (const LogEntry& e : log.Entries())
        if (e.level == LogLevel::Error) out.errors += e.text + "\n";
    if (player.Runs().empty()) return out;
    if (SceneObject* boss = SceneObject::FindWithTag("Boos"); boss && Camera::main())
        out.bossView =
            Camera::main()->WorldToViewportPoint(boss->transform().position() + Vector3{0, 1.5f, 0});
    out.finished = true;
    out.run = player.Runs().front();
    EXPECT_EQ(player.LastMarker(), out.run.marker);
    const int loads = SceneRegistry::LoadCount();
    for (long until = frame + 60 * 5; frame < until && SceneRegistry::LoadCount() == loads; ++frame) {
        player.BeforeFrame(frame);
        Engine::Frame(kDt);
    }
    if (SceneRegistry::LoadCount() != loads) out.levelAfter = LevelManager::Ins().GetDefaultLevelInfo()->id;
    return out;
}

class Autoplay : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { Engine::Reset(); }
};

TEST_P(Autoplay, TheBetterGatesWinTheTrackAndTheWinButtonStartsTheNextLevel) {
    const int level = GetParam();
    const Played p = Play(level, GatePolicy::Better);
    ASSERT_TRUE(p.finished) << "no end screen";
    std::printf("track %d, better gates: %s\n", level % 5 + 1, Autoplayer::Describe(p.run).c_str());
    EXPECT_TRUE(p.run.won);
    EXPECT_EQ(p.run.level, level);
    EXPECT_GE(p.run.marker, 1);
    EXPECT_LE(p.run.marker, 8);
    EXPECT_GE(p.run.seconds, 20.0);
    EXPECT_LE(p.run.seconds, 40.0);
    EXPECT_EQ(p.levelAfter, level + 1);
    EXPECT_EQ(p.errors, "");
    // A portrait view from behind: the swarm in the lower half, the boss in the finale's view.
    EXPECT_GT(p.swarmBottom, 0.05f);
    EXPECT_LT(p.swarmTop, 0.5f);
    EXPECT_GT(p.bossView.z, 0);
    EXPECT_GT(p.bossView.x, 0.1f);
    EXPECT_LT(p.bossView.x, 0.9f);
    EXPECT_GT(p.bossView.y, 0.1f);
    EXPECT_LT(p.bossView.y, 0.9f);
}

TEST_P(Autoplay, TheWorseGatesLoseTheTrackAndTheRetryButtonReplaysIt) {
    const int level = GetParam();
    const Played p = Play(level, GatePolicy::Worse);
    ASSERT_TRUE(p.finished) << "no end screen";
    std::printf("track %d, worse gates: %s\n", level % 5 + 1, Autoplayer::Describe(p.run).c_str());
    EXPECT_FALSE(p.run.won);
    EXPECT_EQ(p.run.marker, 0);
    EXPECT_EQ(p.levelAfter, level);
    EXPECT_EQ(p.errors, "");
}

// Level indices 0 to 4 play tracks 1 to 5.
INSTANTIATE_TEST_SUITE_P(Tracks, Autoplay, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Track" + std::to_string(info.param + 1);
                         });

}  // namespace
