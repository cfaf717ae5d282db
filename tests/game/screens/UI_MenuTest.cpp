/*
 * Covers the main menu: its level caption, the two switches folded behind the settings button, the
 * tap that starts a run and the pulsing hint. Taps go through the event system at screen pixels,
 * so which object takes them is part of the check: the settings button and the switches keep
 * theirs, while a tap on the hint travels up to the menu, which starts the run, hides itself and
 * requests the HUD. The stored settings are fixed before the menu loads, since it copies them into
 * its switches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/Log.h"
#include "canvas/CanvasGroup.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "canvas/Toggle.h"
#include "game/screens/ScreenFixture.h"
#include "gameplay/GameControll.h"
#include "gameplay/LevelManager.h"
#include "prefs/Prefs.h"
#include "screens/UI_Game.h"
#include "screens/UI_Menu.h"
#include "storage/GameDataMgr.h"

using namespace platform;
using namespace screenstest;

namespace {

// Has to match the "[200, 400]" given to mBtnSetting in MenuTemplate; the expected switch
// positions are derived from it.
constexpr Vector2 kSetting{200, 400};  // the settings button, canvas units from the centre

// switchesOn sets both switches in the template, so a test can make them disagree with the stored
// settings and see which side wins.
std::string MenuTemplate(bool switchesOn) {
    const std::string text = R"({"type": "Text"})";
    const std::string toggle = std::string(R"({"type": "Image"}, {"type": "Toggle", "fields": {"isOn": )") +
                               (switchesOn ? "true" : "false") + "}}";
    std::string m = R"({"name": "UI_Menu", )" + std::string(kFull) + R"(, "components": [{"type": "Image"},
        {"type": "UI_Menu", "fields": {"mBtnShock": )" +
                    RefTo("mBtnShock", "Toggle") + R"(, "mBtnAutio": )" + RefTo("mBtnAutio", "Toggle") +
                    R"(, "mBtnSetting": )" + RefTo("mBtnSetting", "Image") + R"(, "mTips": )" +
                    RefTo("mTips", "Text") + R"(, "mTxCion": )" + RefTo("mTxCion", "Text") +
                    R"(, "mTxKill": )" + RefTo("mTxKill", "Text") + R"(, "mTile": )" +
                    RefTo("mTile", "Text") + R"(}}], "children": [)";
    m += Child("mTile", text, "[0, 700]") + ",";
    m += Child("mTips", text, "[0, 0]") + ",";
    m += Child("mTxCion", text, "[-300, 850]") + ",";
    m += Child("mTxKill", text, "[300, 850]") + ",";
    // Both switches are placed away from the settings button on purpose. Finding them later at
    // (200, 400), (200, 258) and (200, 116) shows that the menu lays them out itself.
    m += Child("mBtnAutio", toggle, "[0, -600]") + ",";
    m += Child("mBtnShock", toggle, "[0, -600]") + ",";
    m += Child("mBtnSetting", R"({"type": "Image"})", "[200, 400]");
    return m + "]}";
}

/// Canvas units from the centre to screen pixels (constant pixel size canvas on 1080 x 1920).
Vector2 ScreenAt(Vector2 canvas) { return {540 + canvas.x, 960 + canvas.y}; }

class MenuTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The statics outlive a test, so they are cleared first and the two settings are then
        // given a known value; the other order could lose them.
        GameControll::ResetStatics();
        GameControll::SetIsShock(true);
        GameControll::SetIsAudio(true);
        Write("UI/UI_Menu.json", MenuTemplate(true));
        // A bare HUD with no controls wired is enough here, because the play test only checks that
        // it is requested and opens.
        Write("UI/UI_Game.json",
              R"({"name": "UI_Game", )" + std::string(kFull) + R"(, "components": [{"type": "UI_Game"}]})");
    }
    UI_Menu* OpenMenu() {
        // May be null when the screen fails to open, so callers assert on the result after the
        // wait.
        UI_Menu* m = Open<UI_Menu>();
        Seconds(0.6f);
        return m;
    }
    static Vector2 Pos(const Ref<RectTransform>& r) { return r->anchoredPosition(); }
    /// Button sounds asked for: the content folder has no clips, so each request is logged by name.
    static int ButtonSounds(const LogCapture& log) {
        // Counts exact matches of the message, so a change to its wording or to the clip name
        // would make the count drop to zero.
        int n = 0;
        for (const auto& e : log.Entries())
            if (e.text == "没找到该音效: 按钮") ++n;
        return n;
    }
};

TEST_F(MenuTest, CaptionShowsTheStoredLevelWithTwoDigits) {
    struct Case {
        int id;
        const char* caption;
    };
    // The caption is id + 1 padded to at least two digits: 0 gives 01, 9 gives 10, and 99 gives
    // 100 without being cut.
    for (const Case& c :
         {Case{0, "LEVEL 01"}, Case{9, "LEVEL 10"}, Case{11, "LEVEL 12"}, Case{99, "LEVEL 100"}}) {
        LevelManager::Ins().SwitchLevel(c.id);
        // The first pass opens the menu and later passes reuse it. The caption is refreshed on
        // show, so the menu is hidden first, and the 0.2 second wait outlasts the 0.1 second hide.
        UI_Menu* menu = Loaded<UI_Menu>();
        if (!menu) {
            menu = OpenMenu();
        } else {
            menu->HideUI(nullptr, 0.1f);
            Seconds(0.2f);
            menu->ShowUI(0.1f, {});
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->mTile->text(), c.caption) << c.id;
    }
}

TEST_F(MenuTest, SwitchesShowTheStoredSettingsSilentlyAndStartFolded) {
    // Set before the menu opens and opposite to the template, which has both switches on.
    GameControll::SetIsShock(false);
    GameControll::SetIsAudio(false);
    LogCapture log;
    UI_Menu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->mBtnShock->isOn()) << "the template says on, the store says off";
    EXPECT_FALSE(menu->mBtnAutio->isOn());
    // Silence shows that copying the stored values into the switches does not count as a change by
    // the player.
    EXPECT_EQ(ButtonSounds(log), 0);
    EXPECT_FALSE(GameControll::IsShock());
    EXPECT_FALSE(GameControll::IsAudio());

    EXPECT_FALSE(menu->mBtnAutio->gameObject().activeSelf());
    EXPECT_FALSE(menu->mBtnShock->gameObject().activeSelf());
    // Folded switches sit exactly on the settings button. The cached positions are where they
    // unfold to, in steps of 142 units: 400 - 142 = 258 and 400 - 284 = 116.
    EXPECT_FLOAT_EQ(Pos(menu->rectAudio).x, kSetting.x);
    EXPECT_FLOAT_EQ(Pos(menu->rectAudio).y, kSetting.y);
    EXPECT_FLOAT_EQ(menu->cacheAudioPos.y, kSetting.y - 142);
    EXPECT_FLOAT_EQ(menu->cacheShockPos.y, kSetting.y - 284);
    EXPECT_FLOAT_EQ(menu->cacheShockPos.x, kSetting.x);
}

TEST_F(MenuTest, SettingsButtonUnfoldsAndFoldsTheSwitchesWithoutStartingTheRun) {
    UI_Menu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    LogCapture log;
    Tap(ScreenAt(kSetting));
    EXPECT_EQ(ButtonSounds(log), 1);
    EXPECT_FALSE(GameControll::GameRun());
    // The switches become active at the start of the unfold, and the alpha check below catches the
    // fade still in progress.
    EXPECT_TRUE(menu->mBtnAutio->gameObject().activeSelf());
    EXPECT_TRUE(menu->mBtnShock->gameObject().activeSelf());
    CanvasGroup* audioGroup = menu->mBtnAutio->gameObject().GetComponent<CanvasGroup>();
    ASSERT_NE(audioGroup, nullptr);
    EXPECT_LT(audioGroup->alpha(), 1.0f);
    Seconds(0.25f);
    EXPECT_FLOAT_EQ(audioGroup->alpha(), 1.0f);
    EXPECT_FLOAT_EQ(Pos(menu->rectAudio).y, kSetting.y - 142);
    EXPECT_FLOAT_EQ(Pos(menu->rectShock).y, kSetting.y - 284);
    EXPECT_EQ(menu->State, UI_Base::UIState::Open);

    // Folding runs the other way round: the objects are switched off last, since doing so earlier
    // would cut the slide and fade short.
    Tap(ScreenAt(kSetting));
    EXPECT_TRUE(menu->mBtnAutio->gameObject().activeSelf()) << "active until its slide ends";
    Seconds(0.25f);
    EXPECT_FALSE(menu->mBtnAutio->gameObject().activeSelf());
    EXPECT_FALSE(menu->mBtnShock->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(Pos(menu->rectShock).y, kSetting.y);
    EXPECT_FLOAT_EQ(audioGroup->alpha(), 0.0f);
    EXPECT_FALSE(GameControll::GameRun());
}

TEST_F(MenuTest, ASecondClickDuringTheUnfoldFoldsFromWhereTheSwitchesAre) {
    UI_Menu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Tap(ScreenAt(kSetting));
    // Short enough to stop inside the slide, which the 0.25 second waits elsewhere show to be
    // finished.
    Seconds(0.05f);
    const float midway = Pos(menu->rectShock).y;
    EXPECT_LT(midway, kSetting.y);
    EXPECT_GT(midway, kSetting.y - 284);
    Tap(ScreenAt(kSetting));
    // The tap has already run a frame, so a range is checked and not equality. Starting the fold
    // from the fully unfolded place at 116 would put the switch below midway.
    const float afterClick = Pos(menu->rectShock).y;
    EXPECT_GT(afterClick, midway) << "heading back up";
    EXPECT_LT(afterClick, midway + 60) << "one frame's step from where it was, no jump";
    Seconds(0.25f);
    EXPECT_FLOAT_EQ(Pos(menu->rectShock).y, kSetting.y);
    EXPECT_FALSE(menu->mBtnShock->gameObject().activeSelf());
    EXPECT_FALSE(menu->mBtnAutio->gameObject().activeSelf());
}

TEST_F(MenuTest, ChangingASwitchPlaysTheButtonSoundAndStoresTheSetting) {
    UI_Menu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Tap(ScreenAt(kSetting));
    // The unfold has to finish before the switches can be hit at their final places.
    Seconds(0.25f);
    ASSERT_TRUE(GameControll::IsShock());
    LogCapture log;
    Tap(ScreenAt({kSetting.x, kSetting.y - 284}));
    EXPECT_FALSE(menu->mBtnShock->isOn());
    // The setting is stored as the word "False", so the stored text is checked as well as the
    // getter.
    EXPECT_EQ(Prefs::GetString("ShockBool"), "False");
    EXPECT_FALSE(GameControll::IsShock());
    EXPECT_EQ(ButtonSounds(log), 1);

    ASSERT_TRUE(GameControll::IsAudio());
    Tap(ScreenAt({kSetting.x, kSetting.y - 142}));
    EXPECT_FALSE(menu->mBtnAutio->isOn());
    EXPECT_FALSE(GameControll::IsAudio());
    // The log was not cleared, so this total includes the first switch. The tap that turns audio
    // off still asks for its sound.
    EXPECT_EQ(ButtonSounds(log), 2);
    EXPECT_FALSE(GameControll::GameRun()) << "a switch takes the tap";
}

TEST_F(MenuTest, PlayTapOnEmptyMenuOrHintStartsTheRunHidesTheMenuAndRequestsTheHud) {
    UI_Menu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    // A tap on the hint text travels up to the menu's own listener.
    EventSystem::QueuePointer(PointerAction::Down, ScreenAt({0, 0}));
    EventSystem::QueuePointer(PointerAction::Up, ScreenAt({0, 0}));
    // Runs a single frame, so the closing state and the HUD request are seen right after the
    // click.
    Engine::Frame(1.0 / 60);
    EXPECT_TRUE(GameControll::GameRun());
    EXPECT_EQ(menu->State, UI_Base::UIState::Close);
    // The request may still be queued or may already have produced a screen, so the two are added;
    // a sum of 2 would mean a second request.
    EXPECT_EQ(ma->QueuedCount() + (Loaded<UI_Game>() ? 1u : 0u), 1u) << "one HUD request";
    Frames();
    ASSERT_NE(Loaded<UI_Game>(), nullptr);
    EXPECT_EQ(Loaded<UI_Game>()->State, UI_Base::UIState::Open);
    CanvasGroup* group = menu->gameObject().GetComponent<CanvasGroup>();
    EXPECT_FLOAT_EQ(menu->transform().localScale().x, 1.0f);
    // Still inside the fade: the menu is partly visible and has not moved, because the sideways
    // move waits for the fade to end.
    Seconds(0.3f);
    EXPECT_GT(group->alpha(), 0.0f);
    EXPECT_FLOAT_EQ(Rect(menu).offsetMin().x, 0.0f);
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
    // The menu moves by the reference width of 720, unlike the HUD, which moves by the full 1080
    // of the screen.
    EXPECT_FLOAT_EQ(Rect(menu).offsetMin().x, 720.0f) << "the scaler's reference width";
    EXPECT_FLOAT_EQ(Rect(menu).offsetMax().x, 720.0f);
    EXPECT_FLOAT_EQ(menu->transform().localScale().x, 1.0f);
}

TEST_F(MenuTest, TheHintPulsesBetweenOneAndOnePointTwoEveryTwoSeconds) {
    UI_Menu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    // Both start outside the expected range, so the first sample replaces them.
    float lo = 10, hi = 0;
    // At 60 frames a second this is 4 seconds, two whole pulses, so both extremes are met wherever
    // the pulse stands when the loop begins.
    for (int i = 0; i < 240; ++i) {
        Frames();
        const float s = menu->mTips->transform().localScale().x;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_NEAR(hi, 1.2f, 0.01f);
    EXPECT_NEAR(lo, 1.0f, 0.01f);
}

}  // namespace
