/*
 * Follows the swarm of fists from the first spawn to defeat: spawn pacing, ids, spread, removal,
 * the timed drain and the animation events of the fist model. Tests build the rig, open the HUD
 * where the badge matters, then change the swarm through Create, DelFist or RemvoeAsy. They
 * compare three views of its size: the table `_disFist`, the child objects and the badge. These
 * may differ for a while, because a removed object lives until the end of the frame and the drain
 * keeps its table entries until the last fist is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "GameplayFixture.h"
#include "animation/Animator.h"
#include "base/Log.h"
#include "gameplay/Game_FistTest.h"
#include "render/ParticleSystem.h"
#include "resources/EffectReclaim.h"
#include "screens/UI_Fail.h"

using namespace gameplaytest;

namespace {

// Sets the function name alone, which is what the handler is tested on.
AnimationEvent Event(const char* name) {
    AnimationEvent e;
    e.functionName = name;
    return e;
}

class FistSwarm : public GameplayTest {
protected:
    /// The gain effects below the swarm.
    std::vector<ParticleSystem*> Effects() const {
        std::vector<ParticleSystem*> out;
        // Looks at direct children only; a particle system deeper in the hierarchy is not found.
        for (Transform* c : swarmObject->transform().Children())
            if (auto* ps = c->gameObject().GetComponent<ParticleSystem>()) out.push_back(ps);
        return out;
    }
    // Counts objects, not table entries, so a fist whose destruction is still queued is included.
    int FistChildren() const {
        int n = 0;
        for (Transform* c : swarmObject->transform().Children())
            if (c->gameObject().GetComponent<Game_fist>()) ++n;
        return n;
    }
};

TEST_F(FistSwarm, SceneStartSpawnsOneFistEveryThirdFrameAfterTheFirstEndOfFrame) {
    BuildRig(20);
    EXPECT_EQ(GameControll::Game_FistCreate.TryGet(), swarm) << "registered at creation";
    std::vector<std::size_t> sizes;
    Frames();
    sizes.push_back(swarm->_disFist.size());
    // One gain effect four units above the swarm's disc, emitting at the rate of the count.
    const auto effects = Effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->transform().localPosition(), (Vector3{0, 0, 4}));
    EXPECT_FLOAT_EQ(effects[0]->rateOverTimeMultiplier(), 20);
    EXPECT_NE(effects[0]->GetComponent<EffectReclaim>(), nullptr);
    // The 20th fist is due in frame 58; the frames up to 64 would reveal a 21st.
    for (int frame = 2; frame <= 64; ++frame) {
        Frames();
        sizes.push_back(swarm->_disFist.size());
    }
    for (int frame = 1; frame <= 64; ++frame) {
        // Integer division gives the pace: frames 1 to 3 expect 1 fist, frames 4 to 6 expect 2,
        // frame 58 expects 57 / 3 + 1 = 20, and min holds it there.
        const std::size_t expected = std::min<std::size_t>(20, std::size_t((frame - 1) / 3 + 1));
        EXPECT_EQ(sizes[std::size_t(frame - 1)], expected) << "after frame " << frame;
    }
    EXPECT_EQ(FistChildren(), 20);
    // Ids are handed out in spawn order and the table enumerates by id.
    std::vector<int> ids;
    for (auto& [id, fist] : swarm->_disFist) {
        EXPECT_EQ(fist->id(), id);
        // Target refers to the fist's own object until something else is assigned.
        EXPECT_EQ(fist->Target.TryGet(), &fist->gameObject());
        ids.push_back(id);
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.front(), 1) << "the first fist of the application gets 1";

    // Fists lie on the swarm's local disc.
    for (Transform* c : swarmObject->transform().Children())
        if (c->gameObject().GetComponent<Game_fist>()) {
            EXPECT_FLOAT_EQ(c->localPosition().z, 0);
        }
}

TEST_F(FistSwarm, AHudOpenedAfterTheStartUpFistsSpawnedShowsTheirNumber) {
    BuildRig(20);
    // All spawning is over before the HUD exists, so the badge can't get its number from a spawn;
    // opening has to fetch it.
    Frames(64);
    ASSERT_EQ(swarm->_disFist.size(), 20u);
    UI_Game* hud = OpenHud();  // play tapped once the swarm is complete
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(Badge(hud), "20");
    // Later changes still follow.
    swarm->Create(-3);
    EXPECT_EQ(Badge(hud), "17");
}

TEST_F(FistSwarm, IdsKeepGrowingAcrossScenes) {
    BuildRig();
    Spawn(2);
    // The table is ordered by id, so its last key is the newest fist.
    const int last = swarm->_disFist.rbegin()->first;
    // The swarm is a child of the player and goes with it. The second rig starts with an empty
    // table, and only the id counter carries on.
    DestroyImmediate(player);
    BuildRig();
    Spawn(1);
    EXPECT_EQ(swarm->_disFist.begin()->first, last + 1);
}

TEST_F(FistSwarm, CreateZeroPlacesTheGainEffectSilentAndSpawnsNothing) {
    BuildRig(0);  // Start calls Create(0)
    Frames(10);
    const auto effects = Effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_FLOAT_EQ(effects[0]->rateOverTimeMultiplier(), 0);
    EXPECT_EQ(effects[0]->particleCount(), 0);
    EXPECT_TRUE(swarm->_disFist.empty());
}

TEST_F(FistSwarm, RandomPositionsFillADiscThatGrowsWithTheSwarm) {
    BuildRig();
    struct Case {
        int fists;
        // Worked through: 3 / 30 = 0.1 is raised to 0.2, 15 / 30 = 0.5 is kept, and 100 / 30 =
        // 3.33 is cut to 2.
        float radius;
    };
    // Radius = size / 30, clamped to 0.2 .. 2.
    for (Case c : {Case{0, 0.2f}, Case{3, 0.2f}, Case{6, 0.2f}, Case{15, 0.5f}, Case{45, 1.5f},
                   Case{60, 2.0f}, Case{100, 2.0f}}) {
        swarm->_disFist.clear();
        // Empty entries are enough, because the radius depends on the table's size and not on the
        // fists. No objects are created.
        for (int i = 0; i < c.fists; ++i) swarm->_disFist[1000 + i] = {};
        float widest = 0;
        int inner = 0;
        constexpr int kSamples = 4000;
        for (int i = 0; i < kSamples; ++i) {
            const float d = swarm->GetReandomPos().magnitude();
            widest = std::max(widest, d);
            // Tells an even spread from one that crowds the middle: picking the distance itself
            // evenly would put about 71% of the samples in here instead of 50%.
            if (d < c.radius * std::sqrt(0.5f)) ++inner;
        }
        // The small factor allows for float rounding at the rim.
        EXPECT_LE(widest, c.radius * 1.0001f) << c.fists << " fists";
        // About 6% of an even disc lies beyond 0.97 of its radius, so 4000 samples are practically
        // certain to reach it.
        EXPECT_GT(widest, c.radius * 0.97f) << c.fists << " fists reach the rim";
        // Even over the disc: half the area lies inside radius r / sqrt(2).
        EXPECT_NEAR(double(inner) / kSamples, 0.5, 0.05) << c.fists << " fists";
    }
}

// The parameter is a pair: fists spawned first, then fists to remove.
class Subtract : public FistSwarm, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(Subtract, NegativeCountRemovesTheOldestFistsAndLosesOnceWhenNoneIsLeft) {
    const auto [fists, removed] = GetParam();
    BuildScreens();
    // Opened before the fists spawn, so the badge has to follow each change instead of reading the
    // size once.
    UI_Game* hud = OpenHud();
    ASSERT_NE(hud, nullptr);
    BuildRig();
    Spawn(fists);
    GameControll::SetGameRun(true);
    std::vector<int> before;
    for (auto& [id, f] : swarm->_disFist) before.push_back(id);

    swarm->Create(-removed);
    // Removing more than there are stops at zero: 3 - 5 leaves 0, not -2.
    const int left = std::max(0, fists - removed);
    ASSERT_EQ(int(swarm->_disFist.size()), left);
    // The survivors are the youngest.
    std::vector<int> after;
    for (auto& [id, f] : swarm->_disFist) after.push_back(id);
    // Ids grow in spawn order, so the last `left` ids from before must be exactly those that
    // remain. With 8 fists and 5 removed, these are the last three.
    EXPECT_TRUE(std::equal(after.begin(), after.end(), before.end() - left));
    EXPECT_EQ(Badge(hud), std::to_string(left));
    // The table shrinks at once, but the objects go at the end of a frame, so one has to pass
    // before counting.
    Frames();
    EXPECT_EQ(FistChildren(), left) << "the removed fists' objects are destroyed";

    const bool lost = left == 0;
    EXPECT_EQ(GameControll::GameRun(), !lost);
    // Gives the screen manager time to load the fail screen after a defeat.
    Frames(3);
    EXPECT_EQ(Loaded<UI_Fail>() != nullptr, lost);
    EXPECT_EQ(hud->State == UI_Base::UIState::Close, lost);
}

// The pairs cover a remainder of 3, an exact emptying, and a removal larger than the swarm.
INSTANTIATE_TEST_SUITE_P(Gates, Subtract,
                         ::testing::Values(std::pair{8, 5}, std::pair{5, 5}, std::pair{3, 5}));

TEST_F(FistSwarm, LosingSendsTheSteeringHomeForGood) {
    BuildScreens();
    OpenHud();
    BuildRig();
    Spawn(3);
    GameControll::SetGameRun(true);
    swarm->Create(-5);
    ASSERT_FALSE(GameControll::GameRun());
    // Were the run to go on, a drag no longer moves the target: the swarm eases to x = 0.
    player->transform().SetPosition({1, 0, 0});
    GameControll::SetGameRun(true);
    UI_Game::IsDown = true;
    // A held drag to the right, away from the centre, so that any effect of it would show in x.
    UI_Game::SlefDelta = {1, 0};
    Frames();
    // One 0.02 s frame takes x from 1 to 0.9, towards the centre in spite of the drag.
    EXPECT_NEAR(player->transform().position().x, 0.9f, 1e-5);
}

TEST_F(FistSwarm, DelFistOnTheLastFistShowsZeroThenLoses) {
    BuildScreens();
    UI_Game* hud = OpenHud();
    BuildRig();
    Spawn(2);
    GameControll::SetGameRun(true);
    Game_fist* first = FirstFist();
    swarm->DelFist(first);
    EXPECT_EQ(Badge(hud), "1");
    EXPECT_TRUE(GameControll::GameRun());
    // Asked for again because the first DelFist has taken the front entry out of the table.
    Game_fist* second = FirstFist();
    swarm->DelFist(second);
    EXPECT_EQ(Badge(hud), "0");
    EXPECT_FALSE(GameControll::GameRun());
    EXPECT_EQ(hud->State, UI_Base::UIState::Close);
    Frames(2);
    EXPECT_EQ(FistChildren(), 0);
    EXPECT_NE(Loaded<UI_Fail>(), nullptr);
}

TEST_F(FistSwarm, AFistHandedInTwiceInOneStepCountsOnce) {
    BuildScreens();
    UI_Game* hud = OpenHud();
    BuildRig();
    Spawn(1);
    GameControll::SetGameRun(true);
    Game_fist* last = FirstFist();
    swarm->DelFist(last);  // its destruction is queued until the end of the frame
    ASSERT_FALSE(GameControll::GameRun());
    // A second enemy touched by the same fist in the same step hands it in again.
    GameControll::SetGameRun(true);
    // Run and HUD are put back by hand, so a second defeat would show as a change in either of
    // them.
    hud->State = UI_Base::UIState::Open;
    swarm->DelFist(last);
    EXPECT_TRUE(GameControll::GameRun()) << "the defeat is not declared again";
    EXPECT_EQ(hud->State, UI_Base::UIState::Open);
    LogCapture log;
    // A null fist is reported in the log and otherwise ignored.
    swarm->DelFist(nullptr);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "the fist is missing"));
}

TEST_F(FistSwarm, DrainRemovesOneFistEachTimeOverNAndEmptiesTheTableAtTheEnd) {
    BuildScreens();
    UI_Game* hud = OpenHud();
    BuildRig();
    Spawn(4);
    // 0.125 s frames divide the 0.5 s steps exactly.
    constexpr double kFrame = 0.125;
    // The 2 is the whole duration in seconds, shared among the fists: 2 / 4 gives one removal
    // every 0.5 s.
    swarm->StartRoutine(swarm->RemvoeAsy(2));
    std::vector<int> children, table;
    std::vector<std::string> badges;
    // The last fist is due at frame 16 (2 s); frame 17 checks that the end state holds.
    for (int i = 0; i < 17; ++i) {
        Frames(1, kFrame);
        children.push_back(FistChildren());
        table.push_back(int(swarm->_disFist.size()));
        badges.push_back(Badge(hud));
    }
    // After frame k (k x 0.125 s) the fists due by then are gone: one every 4 frames.
    for (int i = 0; i < 17; ++i) {
        // Index i is the state after frame i + 1: i = 2 gives 3 / 4 = 0 removed, i = 3 gives 1, i
        // = 15 gives 4.
        const int due = std::min(4, (i + 1) / 4);
        EXPECT_EQ(children[std::size_t(i)], 4 - due) << "at " << (i + 1) * kFrame << " s";
        EXPECT_EQ(badges[std::size_t(i)], std::to_string(4 - due)) << "at " << (i + 1) * kFrame << " s";
        // The table keeps every fist until the last one is gone.
        EXPECT_EQ(table[std::size_t(i)], due == 4 ? 0 : 4) << "at " << (i + 1) * kFrame << " s";
    }
}

TEST_F(FistSwarm, DrainOfAnEmptySwarmClearsAtOnce) {
    BuildRig();
    Frames();
    swarm->StartRoutine(swarm->RemvoeAsy(3));
    EXPECT_TRUE(swarm->_disFist.empty());
}

TEST_F(FistSwarm, LosingWithoutSteeringOrScreenManagerIsLoggedAndStillStopsTheRun) {
    BuildRig();
    Frames();
    // The steering component still sits on the player; only the hub's reference is cleared. No
    // screens were built either, so both lookups made on defeat come up empty.
    GameControll::SetGame_SliderMove(nullptr);
    GameControll::SetGameRun(true);
    LogCapture log;
    swarm->Create(-1);  // an empty swarm loses
    EXPECT_FALSE(GameControll::GameRun());
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "GameControll.Game_SliderMove is missing"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "UIManager is missing"));
}

TEST_F(FistSwarm, AMissingFistTemplateIsReportedByTheResourceManagerAndSpawnsNothing) {
    // Has to happen before the first frame, when the swarm starts to spawn from this template.
    std::filesystem::remove(std::filesystem::path(Resources::Root()) / "Prefabs/Fist.json");
    BuildRig(3);
    LogCapture log;
    // Three fists would take their turns in frames 1, 4 and 7, so 12 frames leave room for a
    // repeated error to appear.
    Frames(12);
    EXPECT_TRUE(swarm->_disFist.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 1u) << "one line from the resource manager, no retries";
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "Prefabs/Fist"));
}

// ---- the fist model's entry points ----------------------------------------------------------------

TEST_F(FistSwarm, ModelEntryPointsPlayTheEffectMoveTheModelAndFireHit) {
    BuildRig();
    Spawn(3);
    SceneObject* model = SceneObject::Create("Model");
    model->transform().SetParent(&swarmObject->transform(), false);
    auto* anim = model->AddComponent<Animator>();
    auto* ps = model->AddComponent<ParticleSystem>();
    auto* companion = model->AddComponent<Game_FistTest>();
    companion->particle = platform::Ref(ps);

    // Moves the clock off zero, otherwise the restart below could not be told from no change.
    ps->Simulate(0.5f);
    ASSERT_GT(ps->time(), 0);
    companion->OnAnimationEvent(Event("PlayEffect"));
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FLOAT_EQ(ps->time(), 0) << "restarted";

    // Outside every position the swarm can hand out (radius at most 2, z = 0), so the check can't
    // pass unless the model was moved.
    model->transform().SetLocalPosition({5, 5, 5});
    EXPECT_TRUE(companion->OnAnimationEvent(Event("RandomPosition")));
    const Vector3 p = model->transform().localPosition();
    EXPECT_FLOAT_EQ(p.z, 0);
    EXPECT_LE(Vector2(p.x, p.y).magnitude(), 0.2f + 1e-5f) << "3 fists: radius 0.2";

    EXPECT_TRUE(companion->OnAnimationEvent(Event("Hit")));
    EXPECT_TRUE(anim->IsTriggerSet("hit"));
    EXPECT_TRUE(companion->OnAnimationEvent(Event("HitFinshe")));
    // The return value tells whether the name was recognised; an unknown one is refused.
    EXPECT_FALSE(companion->OnAnimationEvent(Event("Other")));

    // Without an animator or a particle system: an error line each, nothing else.
    SceneObject* bare = SceneObject::Create("Bare");
    auto* lone = bare->AddComponent<Game_FistTest>();
    LogCapture log;
    lone->OnAnimationEvent(Event("Hit"));
    lone->OnAnimationEvent(Event("PlayEffect"));
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

}  // namespace
