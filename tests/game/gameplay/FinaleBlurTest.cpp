/*
 * Runs the finale's blur through whole engine frames and checks when the two blur components
 * switch on and off. The fixture builds a player with the forward mover, a boss, and a camera that
 * carries both blurs and their controller. A test starts the run, raises the mover's speed to set
 * off the finale, then reads the components and the number of passes drawn. Engine, hub statics
 * and render backend are global, so they are reset around the tests.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gameplay/GameControll.h"
#include "gameplay/Game_FinaleBlur.h"
#include "gameplay/Game_Move.h"
#include "render/Camera.h"
#include "render/RenderBackend.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

using namespace platform;

namespace {

/// A backend that runs passes (as the desktop renderer does) and counts them.
struct CountingBackend : RenderBackend {
    int passes = 0;
    std::string name() const override { return "Counting"; }
    bool SupportsImageEffects() const override { return true; }
    bool SupportsShader(const Shader&) const override { return true; }
    std::vector<Color32> ReadPixels(const RenderImage& i) override { return i.backendData().pixels; }
    void WritePixels(RenderImage& i, const std::vector<Color32>& p) override { i.backendData().pixels = p; }
    void RenderCamera(const Camera&, RenderImage*) override {}
    void Copy(const RenderImage&, RenderImage*) override {}
    // Reports success without drawing; the tests need the number of calls, not an image.
    bool DrawPass(const RenderImage&, RenderImage*, const Material&, int) override {
        ++passes;
        return true;
    }
};

class FinaleBlur : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        GameControll::ResetStatics();
        Screen::SetSize(54, 96);
        SceneObject* player = SceneObject::Create("Player");
        move = player->AddComponent<Game_Move>();
        GameControll::SetGame_Move(Ref<Game_Move>(move));
        SceneObject* boss = SceneObject::Create("Boss");
        boss->SetTag("Boos");
        // x = -3 puts the boss left of the centre, which the later check of blurCenter.x below 0.5
        // relies on.
        boss->transform().SetPosition({-3, 1, 10});
        SceneObject* cam = SceneObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        camera = cam->AddComponent<Camera>();
        radial = cam->AddComponent<RadialBlur>();
        depth = cam->AddComponent<MotionBlurWithDepthTexCtrl>();
        finale = cam->AddComponent<Game_FinaleBlur>();
    }
    void TearDown() override {
        // Drops the backend a test has installed, so that the next test starts without image
        // effects.
        RenderBackend::SetCurrent(nullptr);
        GameControll::ResetStatics();
        Engine::Reset();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Engine::Frame(0.02);
    }

    Game_Move* move = nullptr;
    Camera* camera = nullptr;
    RadialBlur* radial = nullptr;
    MotionBlurWithDepthTexCtrl* depth = nullptr;
    Game_FinaleBlur* finale = nullptr;
};

TEST_F(FinaleBlur, TheSpeedUpRaisesTheRadialBlurOnTheBossAndTheEndOfTheSlideLowersIt) {
    auto owned = std::make_unique<CountingBackend>();
    // Taken before ownership moves to RenderBackend; the counter stays readable through it until
    // TearDown.
    CountingBackend& backend = *owned;
    RenderBackend::SetCurrent(std::move(owned));
    GameControll::SetGameRun(true);
    Frames(10);
    EXPECT_FALSE(radial->enabled());
    EXPECT_FALSE(depth->enabled());
    EXPECT_EQ(backend.passes, 0) << "no pass before the finale";

    // A jump in speed during the run is the trigger: one frame later the phase is Finale.
    move->MoveSpeed *= 4;
    Frames(1);
    EXPECT_EQ(finale->phase(), Game_FinaleBlur::Phase::Finale);
    EXPECT_TRUE(radial->enabled());
    EXPECT_TRUE(depth->enabled()) << "the camera move is blurred";
    EXPECT_TRUE(depth->shader);
    float last = radial->blurFactor;
    for (int i = 0; i < 35; ++i) {  // 0.7 s: past the rise and the camera move
        Frames(1);
        // Equality is allowed because the factor stays level once it has reached peakBlur.
        EXPECT_GE(radial->blurFactor, last);
        last = radial->blurFactor;
    }
    EXPECT_FLOAT_EQ(radial->blurFactor, finale->peakBlur);
    EXPECT_FALSE(depth->enabled()) << "only for the camera move";
    // Projected after the camera move has ended, since the blur centre must match the boss as the
    // camera sees it now.
    const Vector3 boss = camera->WorldToViewportPoint({-3, 1, 10});
    EXPECT_NEAR(radial->blurCenter.x, boss.x, 1e-5f);
    EXPECT_NEAR(radial->blurCenter.y, boss.y, 1e-5f);
    EXPECT_LT(radial->blurCenter.x, 0.5f) << "the boss is to the left";
    // 36 frames have run since the speed-up, so this asks for nearly a pass per frame without
    // fixing the exact number.
    EXPECT_GT(backend.passes, 30);

    GameControll::SetGameRun(false);  // the slide ends
    // 40 frames are 0.8 s. `last` still holds the peak, so the first step down is checked too.
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        EXPECT_LE(radial->blurFactor, last);
        last = radial->blurFactor;
    }
    EXPECT_EQ(radial->blurFactor, 0);
    EXPECT_FALSE(radial->enabled());
    const int passes = backend.passes;
    Frames(5);
    EXPECT_EQ(backend.passes, passes) << "off again: no pass";
}

TEST_F(FinaleBlur, WithoutImageEffectsNothingIsTurnedOn) {
    GameControll::SetGameRun(true);
    Frames(3);
    // The same speed-up as above, but no backend is installed here, so the phase has to stay at
    // Run.
    move->MoveSpeed *= 4;
    Frames(10);
    EXPECT_FALSE(radial->enabled());
    EXPECT_FALSE(depth->enabled());
    EXPECT_EQ(finale->phase(), Game_FinaleBlur::Phase::Run);
}

}  // namespace
