/*
 * Checks sideways steering and forward motion of the swarm, the HUD badge that tracks it, a
 * component that copies its position to another object, and a camera that follows a target. The
 * steering tests pass drags through static fields of UI_Game, run frames and read the player's
 * position, which changes only while a run is in progress. The camera tests build a rig and target
 * of their own and depend on an offset that is measured before the first frame and stays in force
 * until InitOffset measures it anew.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GameplayFixture.h"
#include "base/Log.h"
#include "canvas/Image.h"
#include "gameplay/FollowCamera.h"
#include "gameplay/Game_PosSynchronization.h"
#include "render/Camera.h"
#include "ui/Util.h"

using namespace gameplaytest;

namespace {

class Steering : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        BuildRig();
        Frames();  // Start: both register
    }
    float X() const { return player->transform().position().x; }
    /// One frame with a drag of `dx` half screen widths (the HUD's normalised movement).
    void Drag(float dx) {
        // The pointer stays down after this call, so a test that wants a release has to clear
        // IsDown itself.
        UI_Game::IsDown = true;
        UI_Game::SlefDelta = {dx, 0};
        Frames();
        // Cleared so that the frames which follow do not apply the same drag again.
        UI_Game::SlefDelta = {0, 0};
    }
};

TEST_F(Steering, BothRegisterBeforeTheirFirstFrame) {
    EXPECT_EQ(GameControll::Game_Move().TryGet(), move);
    EXPECT_EQ(GameControll::Game_SliderMove().TryGet(), slider);
}

TEST_F(Steering, NothingMovesWhileNoRunIsInProgress) {
    const Vector3 start = player->transform().position();
    Drag(2);
    Frames(10);
    EXPECT_EQ(player->transform().position(), start);
    // Nor did the drag move the target: starting the run now leaves x where it is.
    GameControll::SetGameRun(true);
    UI_Game::IsDown = false;
    Frames();
    EXPECT_FLOAT_EQ(X(), start.x);
}

TEST_F(Steering, AFullScreenWidthDragIsClampedToHalfTheBandAndEasedPerFrame) {
    GameControll::SetGameRun(true);
    Drag(2);  // a full screen width is two half widths: 2 x 1.5 = 3, clamped to 1.5
    const float target = 1.5f;
    // Each frame covers a tenth of the remaining distance: 1.5 x 0.1 = 0.15, then 0.15 + 1.35 x
    // 0.1 = 0.285.
    EXPECT_NEAR(X(), 0.15f, 1e-5);
    UI_Game::IsDown = false;
    Frames();
    EXPECT_NEAR(X(), 0.285f, 1e-5);
    Frames(200);
    EXPECT_NEAR(X(), target, 1e-3) << "converges on the clamped target";
    // Drags to the left are clamped the same way.
    Drag(-10);
    // A drag of -10 asks for a shift of -10 x 1.5 = -15, far beyond the band, so the target stops
    // at -1.5.
    Frames(200);
    EXPECT_NEAR(X(), -target, 1e-3);
}

TEST_F(Steering, AfterRecoveryDragsDoNothingAndTheSwarmGoesToTheCentre) {
    GameControll::SetGameRun(true);
    Drag(1);
    Frames(100);
    // Makes sure the swarm is well off the centre first, otherwise ending near 0 would prove
    // nothing.
    ASSERT_GT(X(), 1.0f);
    slider->Recovery();
    // The drag is repeated in every frame, so steering that was still live would hold x near 1.5.
    for (int i = 0; i < 200; ++i) Drag(1);
    EXPECT_NEAR(X(), 0, 1e-4);
}

TEST_F(Steering, ForwardSpeedIsInUnitsPerSecondOfFrameTime) {
    GameControll::SetGameRun(true);
    const float z0 = player->transform().position().z;
    Frames(50);  // 1 s
    EXPECT_NEAR(player->transform().position().z - z0, move->MoveSpeed * 1.0f, 1e-3);
    // Four times the speed covers 20 units in one second, which also pins the starting speed at 5.
    move->MoveSpeed *= 4;
    const float z1 = player->transform().position().z;
    Frames(50);
    EXPECT_NEAR(player->transform().position().z - z1, 20.0f, 1e-3);
}

TEST_F(Steering, TheHudBadgeFollowsTheSwarm) {
    SceneObject* cam = SceneObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    cam->transform().SetPosition({0, 6, -8});
    UI_Game* hud = OpenHud();
    ASSERT_NE(hud, nullptr);
    GameControll::SetGameRun(true);
    player->transform().SetPosition({1, 0, 3});
    Frames();
    const auto* badge = dynamic_cast<RectTransform*>(&hud->mNumBg->transform());
    // The run moves the player on during the frame, so the badge matches only if it is placed from
    // the position after that move.
    EXPECT_EQ(badge->anchoredPosition(), Util::ObjToUIPosition(player->transform().position()));
    EXPECT_GT(badge->anchoredPosition().x, 0) << "right of the centre, where the swarm is";
}

// ---- position copy and camera ---------------------------------------------------------------------

TEST_F(GameplayTest, PositionIsCopiedEveryFrameEvenWithoutARun) {
    SceneObject* source = SceneObject::Create("Source");
    SceneObject* copy = SceneObject::Create("Copy");
    auto* sync = source->AddComponent<Game_PosSynchronization>();
    // The copy goes from the component's own object to Target, not the other way round.
    sync->Target = platform::Ref(&copy->transform());
    source->transform().SetPosition({1, 2, 3});
    Frames();
    EXPECT_EQ(copy->transform().position(), (Vector3{1, 2, 3}));
    // Without a target: one error line, then quiet frames.
    SceneObject* lone = SceneObject::Create("Lone");
    LogCapture log;
    lone->AddComponent<Game_PosSynchronization>();
    Frames(5);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

class FollowCam : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        target = SceneObject::Create("Player");
        target->transform().SetPosition({0, 0, 0});
        rig = SceneObject::Create("CameraRig");
        // The x of 0.5 differs from the target's 0, so a camera that took over the target's x
        // would show.
        rig->transform().SetPosition({0.5f, 6, -8});
    }
    SceneObject* target = nullptr;
    SceneObject* rig = nullptr;
};

TEST_F(FollowCam, FollowsHeightAndDepthAtEveryStepAndKeepsItsOwnX) {
    auto* follow = rig->AddComponent<FollowCamera>();
    follow->target = platform::Ref(&target->transform());
    follow->incrementOffset = {0, 1, 0};
    EXPECT_EQ(FollowCamera::Ins().TryGet(), follow);
    Frames();
    EXPECT_EQ(follow->offset, (Vector3{0.5f, 6, -8})) << "measured before the first frame";
    for (float x : {-3.0f, 2.0f, 7.0f}) {
        target->transform().SetPosition({x, 1, 10});
        Frames();
        // Height is the target's 1 plus the measured 6 plus the increment 1, giving 8; depth is 10
        // - 8 = 2. The target's x is ignored.
        EXPECT_EQ(rig->transform().position(), (Vector3{0.5f, 1 + 6 + 1, 10 - 8}));
    }
    // The offset can be measured anew.
    rig->transform().SetPosition({0.5f, 3, 0});
    // The target is still at height 1 and depth 10, so the new offset is 3 - 1 = 2 up and 0 - 10 =
    // -10 back. The increment comes on top: 1 + 2 + 1 = 4, and 10 - 10 = 0.
    follow->InitOffset();
    Frames();
    EXPECT_EQ(rig->transform().position(), (Vector3{0.5f, 4, 0}));
}

TEST_F(FollowCam, WithoutATargetTheCameraStaysWhereItIs) {
    LogCapture log;
    rig->AddComponent<FollowCamera>();
    Frames(5);
    EXPECT_EQ(rig->transform().position(), (Vector3{0.5f, 6, -8}));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "target is missing"));
    // A target destroyed later leaves it in place too.
    auto* follow = FollowCamera::Ins().TryGet();
    follow->target = platform::Ref(&target->transform());
    follow->InitOffset();
    DestroyImmediate(target);
    // Moved after the target is gone, so a camera still working from the old offset would leave
    // this spot.
    rig->transform().SetPosition({1, 1, 1});
    Frames(3);
    EXPECT_EQ(rig->transform().position(), (Vector3{1, 1, 1}));
}

}  // namespace
