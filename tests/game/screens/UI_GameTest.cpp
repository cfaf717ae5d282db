/*
 * Exercises the in-game HUD: its badge, drag input, fades and template wiring. Queued pointer
 * events update static drag values on UI_Game, other behaviours read them in the same frame's
 * Update, and the HUD then clears the per-frame ones. SliderRatio outlives that reset, and IsDown
 * lasts until the release. Most tests use a template written by the fixture; the second fixture
 * repeats that set-up and then switches to the game's own content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/Button.h"
#include "canvas/CanvasGroup.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "game/screens/ScreenFixture.h"
#include "gameplay/GameControll.h"
#include "screens/UI_Game.h"
#include "storage/GameDataMgr.h"

using namespace platform;
using namespace screenstest;

namespace {

std::string HudTemplate() {
    const std::string text = R"({"type": "Text"})";
    // The full-size root carries an Image so that pointer events have something to hit; it acts as
    // the drag surface. The badge image in the middle opts out of raycasts, so it does not take
    // presses meant for the root, and its text is nested, hence the path "mNumBg/mNumText".
    std::string hud = R"({"name": "UI_Game", )" + std::string(kFull) + R"(, "components": [{"type": "Image"},
        {"type": "UI_Game", "fields": {"mTxCion": )" +
                      RefTo("mTxCion", "Text") + R"(, "mBtnReset": )" + RefTo("mBtnReset", "Button") +
                      R"(, "mTxKill": )" + RefTo("mTxKill", "Text") + R"(, "mNumBg": )" +
                      RefTo("mNumBg", "Image") + R"(, "mNumText": )" + RefTo("mNumBg/mNumText", "Text") +
                      R"(}}], "children": [)";
    hud += Child("mTxCion", text, "[0, 800]") + ",";
    hud += Child("mBtnReset", R"({"type": "Image"}, {"type": "Button"})", "[300, 800]") + ",";
    hud += Child("mTxKill", text, "[-300, 800]") + ",";
    hud += Child("mNumBg", R"({"type": "Image", "fields": {"raycastTarget": false}})", "[0, 0]",
                 Child("mNumText", text));
    return hud + "]}";
}

/// Reads the drag the way the steering does, in its own per-frame callback (created after the HUD,
/// so only the HUD's late execution order puts the reset behind it).
class SteeringProbe : public Behaviour {
public:
    // One entry per frame, so positions in the list stand for frames.
    std::vector<float> seen;
    void Update() override { seen.push_back(UI_Game::SlefDelta.x); }
};

class HudTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Write("UI/UI_Game.json", HudTemplate());
        // These are statics and outlive a test's scene, so a drag in one test would otherwise show
        // up in the next.
        UI_Game::SliderRatio = UI_Game::Delta = UI_Game::SlefDelta = {0, 0};
        UI_Game::IsDown = false;
    }
    static void Pointer(PointerAction a, Vector2 at) {
        // Each action gets a frame of its own; the drag test counts on this when it matches
        // recorded values to frames.
        EventSystem::QueuePointer(a, at);
        Frames();
    }
};

TEST_F(HudTest, StartRegistersTheHudAndMeasuresHalfTheScreen) {
    // Set before the screen opens, because the HUD measures the screen when it starts. The unusual
    // size would expose a fixed 1080 x 1920.
    Screen::SetSize(800, 1600);
    UI_Game* hud = Open<UI_Game>();
    ASSERT_NE(hud, nullptr);
    Frames();
    EXPECT_EQ(GameControll::UI_Game().TryGet(), hud);
    EXPECT_FLOAT_EQ(hud->centor.x, 400.0f);
    EXPECT_FLOAT_EQ(hud->centor.y, 800.0f);
}

TEST_F(HudTest, BadgeShowsTheSwarmSizeNeverBelowZeroAndFollowsThePosition) {
    UI_Game* hud = Open<UI_Game>();
    ASSERT_NE(hud, nullptr);
    struct Case {
        int number;
        const char* shown;
    };
    // Negative numbers are shown as 0, and 1000 appears in full with no separator or shortening.
    for (const Case& c : {Case{12, "12"}, Case{-3, "0"}, Case{0, "0"}, Case{1000, "1000"}}) {
        hud->ChangeNum(c.number);
        EXPECT_EQ(hud->mNumText->text(), c.shown) << c.number;
    }
    // Moves the badge background; the number follows because it is a child of it.
    hud->MoveTxNumber({-120.5f, 310});
    EXPECT_FLOAT_EQ(Rect(hud->mNumBg.Get()).anchoredPosition().x, -120.5f);
    EXPECT_FLOAT_EQ(Rect(hud->mNumBg.Get()).anchoredPosition().y, 310.0f);
}

TEST_F(HudTest, DragMeasuresFromThePressAndEachFrameStartsAtZero) {
    UI_Game* hud = Open<UI_Game>();
    ASSERT_NE(hud, nullptr);
    Seconds(0.6f);
    SteeringProbe* steering = SceneObject::Create("Steering")->AddComponent<SteeringProbe>();
    Pointer(PointerAction::Down, {500, 900});
    EXPECT_FALSE(UI_Game::IsDown) << "a press alone is no drag";
    // Past the drag threshold: begin-drag at the press position, then the first drag event.
    EventSystem::QueuePointer(PointerAction::Move, {554, 900});
    Engine::Frame(1.0 / 60);
    EXPECT_TRUE(UI_Game::IsDown);
    EXPECT_FLOAT_EQ(hud->currectPosition.x, 500.0f) << "the drag starts where the finger went down";
    // The per-frame values are cleared later in the same frame; SliderRatio keeps the last one.
    EXPECT_NEAR(UI_Game::SliderRatio.x, 54.0f / 540.0f, 1e-6) << "measured from the press, 54 px";
    // Each axis is divided by half the screen size: 54 / 540 = 0.1 across, and no vertical
    // movement gives 0.
    EXPECT_FLOAT_EQ(UI_Game::SliderRatio.y, 0.0f);
    EXPECT_FLOAT_EQ(hud->cachePos.x, 554.0f);
    EXPECT_FLOAT_EQ(UI_Game::SlefDelta.x, 0.0f) << "cleared by the frame's reset";

    // Steering reads in its per-frame callback, before the HUD's reset.
    EventSystem::QueuePointer(PointerAction::Move, {554 + 108, 900 - 192});
    Frames();
    // Later events measure from the previous drag position, not from the press: 662 - 554 = 108
    // and 108 / 540 = 0.2, where the press at 500 would give 0.3. Vertically, -192 / 960 = -0.2.
    EXPECT_NEAR(UI_Game::SliderRatio.x, 0.2f, 1e-6);
    EXPECT_NEAR(UI_Game::SliderRatio.y, -0.2f, 1e-6);
    // A frame with no pointer event: the deltas read zero while the ratio keeps its last value.
    Frames();
    EXPECT_FLOAT_EQ(UI_Game::SlefDelta.x, 0.0f);
    EXPECT_FLOAT_EQ(UI_Game::Delta.x, 0.0f);
    EXPECT_NEAR(UI_Game::SliderRatio.x, 0.2f, 1e-6) << "not reset per frame";

    // Released where the last move ended, so the release adds no movement of its own.
    Pointer(PointerAction::Up, {662, 708});
    EXPECT_FALSE(UI_Game::IsDown);
    // Frames: press, first drag, second drag, still, release.
    ASSERT_GE(steering->seen.size(), 5u);
    // Taken from the end so that earlier recorded frames cannot shift the positions. The probe saw
    // 0.1 and 0.2 although the test itself reads zero after those frames, which shows that the
    // reset runs behind Update.
    const std::vector<float> tail(steering->seen.end() - 5, steering->seen.end());
    EXPECT_FLOAT_EQ(tail[0], 0.0f);
    EXPECT_NEAR(tail[1], 0.1f, 1e-6);
    EXPECT_NEAR(tail[2], 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(tail[3], 0.0f) << "a frame without a drag event reports no movement";
    EXPECT_FLOAT_EQ(tail[4], 0.0f);
}

TEST_F(HudTest, ShowFadesWithoutScalingAndASecondShowWhileOpenDoesNothing) {
    // Stored before opening, because the coin label is filled in when the screen is shown.
    GameDataMgr::SetInt("Coin", 250);
    UI_Game* hud = Open<UI_Game>();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->State, UI_Base::UIState::Open);
    EXPECT_EQ(hud->mTxCion->text(), "250");
    CanvasGroup* group = hud->gameObject().GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_LT(group->alpha(), 0.1f);
    // Roughly halfway through the fade. The wide bounds show that it is under way without fixing
    // its easing curve.
    Seconds(0.25f);
    EXPECT_GT(group->alpha(), 0.3f);
    EXPECT_LT(group->alpha(), 0.95f);
    EXPECT_FLOAT_EQ(hud->transform().localScale().x, 1.0f) << "no pop";
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);

    // The stored value changes but the label must not: a ShowUI on an open screen returns before
    // it refreshes anything.
    GameDataMgr::SetInt("Coin", 7);
    hud->ShowUI(0.5f, {});
    EXPECT_EQ(hud->mTxCion->text(), "250") << "open: nothing happens";
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
}

TEST_F(HudTest, HideFadesOutAndMovesOneScreenWidthRightThenShowsAgainWithNewCoins) {
    UI_Game* hud = Open<UI_Game>();
    ASSERT_NE(hud, nullptr);
    Seconds(0.6f);
    int finished = 0;
    // The callable runs when the fade ends. By then the screen must already be moved aside, so a
    // caller may rely on its final position.
    ma->HideUI<UI_Game>([&] {
        ++finished;
        // The move comes before the caller's callable.
        EXPECT_FLOAT_EQ(Rect(hud).offsetMin().x, 1080.0f);
    });
    EXPECT_EQ(hud->State, UI_Base::UIState::Close);
    // Adds 100 so that a callback from this ignored call would be told apart from a repeat of the
    // first: 101 instead of 2.
    hud->HideUI([&] { finished += 100; }, 0.5f);  // already closing: ignored
    Seconds(0.6f);
    EXPECT_EQ(finished, 1);
    CanvasGroup* group = hud->gameObject().GetComponent<CanvasGroup>();
    EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
    EXPECT_FLOAT_EQ(Rect(hud).offsetMin().x, 1080.0f) << "the screen width, not the reference width 720";
    // Both offsets shift by the same amount, so the screen moves aside without changing its width.
    EXPECT_FLOAT_EQ(Rect(hud).offsetMax().x, 1080.0f);
    EXPECT_FLOAT_EQ(Rect(hud).offsetMin().y, 0.0f);
    EXPECT_FLOAT_EQ(hud->transform().localScale().x, 1.0f);

    // Changed while the HUD is hidden. The load request reopens the instance that is still loaded,
    // as the old pointer shows, rereads the coins and brings the offset back to 0.
    GameDataMgr::SetInt("Coin", 31);
    ma->LoadUIAsy<UI_Game>(UIParams{});
    Frames();
    EXPECT_EQ(hud->State, UI_Base::UIState::Open);
    EXPECT_EQ(hud->mTxCion->text(), "31");
    EXPECT_FLOAT_EQ(Rect(hud).offsetMin().x, 0.0f);
    Seconds(0.6f);
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
}

TEST_F(HudTest, TheResetButtonsOwnListenerDoesNothingVisible) {
    UI_Game* hud = Open<UI_Game>();
    ASSERT_NE(hud, nullptr);
    Seconds(0.6f);
    // A marker text: if the listener reset the badge, it would be lost.
    hud->mNumText->SetText("5");
    hud->mBtnReset->onClick.Invoke();
    EXPECT_EQ(hud->mNumText->text(), "5");
    EXPECT_EQ(hud->State, UI_Base::UIState::Open);
    EXPECT_FALSE(GameControll::GameRun());
}

}  // namespace

namespace {

/// The game's own HUD template under content/.
class HudContentTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // Comes after the parent set-up, which writes a test template; switching the root
        // afterwards makes Open pick up the shipped one.
        Resources::SetRoot("");  // the build's content folder
    }
};

TEST_F(HudContentTest, TheShippedTemplateWiresEveryControlByItsFieldName) {
    UI_Game* hud = Open<UI_Game>();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(hud->mTxCion);
    ASSERT_TRUE(hud->mBtnReset);
    ASSERT_TRUE(hud->mTxKill);
    ASSERT_TRUE(hud->mNumBg);
    ASSERT_TRUE(hud->mNumText);
    EXPECT_EQ(hud->mTxCion->gameObject().name(), "mTxCion");
    EXPECT_EQ(hud->mBtnReset->gameObject().name(), "mBtnReset");
    EXPECT_EQ(hud->mTxKill->gameObject().name(), "mTxKill");
    EXPECT_EQ(hud->mNumBg->gameObject().name(), "mNumBg");
    EXPECT_EQ(hud->mNumText->gameObject().name(), "mNumText");
    // The nesting matters because MoveTxNumber moves only the background and relies on the number
    // travelling with it.
    EXPECT_EQ(&hud->mNumText->transform().parent()->gameObject(), &hud->mNumBg->gameObject());
    hud->ChangeNum(8);
    EXPECT_EQ(hud->mNumText->text(), "8");
    Seconds(0.6f);
    // The whole screen is the drag surface, the badge included.
    Pointer(PointerAction::Down, {540, 960});
    // A move of 54 pixels from the screen centre gives 54 / 540 = 0.1.
    Pointer(PointerAction::Move, {594, 960});
    EXPECT_TRUE(UI_Game::IsDown);
    EXPECT_NEAR(UI_Game::SliderRatio.x, 0.1f, 1e-6);
    Pointer(PointerAction::Up, {594, 960});
    EXPECT_FALSE(UI_Game::IsDown);
}

}  // namespace
