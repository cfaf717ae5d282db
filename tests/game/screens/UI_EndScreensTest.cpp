/*
 * Follows the win and fail screens from opening, through a tap on their button, to the reload of
 * the game scene. The templates are JSON strings with the button at one known spot, and a
 * registered "Game" scene counts its builds. The win screen's own listener advances the level and
 * reloads at once, whereas the fail screen relies on a CloseUI binding in its template and reloads
 * the same level when its hide ends. The level lives in the LevelManager singleton and so outlasts
 * each reload.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Log.h"
#include "canvas/Button.h"
#include "canvas/Text.h"
#include "game/screens/ScreenFixture.h"
#include "gameplay/LevelManager.h"
#include "scene/Scene.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Menu.h"
#include "screens/UI_Win.h"

using namespace platform;
using namespace screenstest;

namespace {

// Has to match the "[0, -300]" given to the button in EndTemplate. On a 1080 x 1920 screen the tap
// lands at (540, 660).
constexpr Vector2 kButton{0, -300};

// The type serves as both object name and component type. buttonBinding is spliced in right after
// the Button's type, so a non-empty one must begin with a comma. withCoin adds the field and its
// child together, so the reference has an object to find.
std::string EndTemplate(const std::string& type, bool withCoin, const std::string& buttonBinding) {
    std::string fields = R"("mTxLevel": )" + RefTo("mTxLevel", "Text") + R"(, "mBtnRestart": )" +
                         RefTo("mBtnRestart", "Button");
    if (withCoin) fields += R"(, "mTxCoin": )" + RefTo("mTxCoin", "Text");
    std::string t = R"({"name": ")" + type + R"(", )" + std::string(kFull) +
                    R"(, "components": [{"type": ")" + type + R"(", "fields": {)" + fields +
                    R"(}}], "children": [)";
    t += Child("mTxLevel", R"({"type": "Text"})", "[0, 300]") + ",";
    if (withCoin) t += Child("mTxCoin", R"({"type": "Text"})", "[0, 100]") + ",";
    t += Child("mBtnRestart", R"({"type": "Image"}, {"type": "Button")" + buttonBinding + "}", "[0, -300]");
    return t + "]}";
}

/// The fail screen's restart button bound to the screen's CloseUI, as the template does.
const std::string kCloseBinding = R"(, "fields": {"onClickTargets": [{"ref": "", "component": "UI_Fail"}],
    "onClickMethods": ["CloseUI"]})";

class EndScreens : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Write("UI/UI_Win.json", EndTemplate("UI_Win", true, ""));
        Write("UI/UI_Fail.json", EndTemplate("UI_Fail", false, kCloseBinding));
        // The builder sets up the screen scene again, so a test can open another screen after the
        // reload.
        SceneRegistry::Register("Game", [this](Scene&) {
            ++gameBuilds;
            BuildScreenScene();
        });
    }
    int gameBuilds = 0;
    static void TapButton() { Tap({540 + kButton.x, 960 + kButton.y}); }
};

TEST_F(EndScreens, WinShowsTheLevelJustPlayedAndItsButtonAdvancesAndReloads) {
    LevelManager::Ins().SwitchLevel(0);
    UI_Win* win = Open<UI_Win>();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->mTxLevel->text(), "LEVEL 01");
    Seconds(0.6f);
    TapButton();
    // The reload has replaced the scene that held the win screen, so from here only the singleton
    // and the counter are read.
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 1);
    EXPECT_EQ(gameBuilds, 1) << "the game scene was reloaded";
}

TEST_F(EndScreens, TwoTapsOnTheWinButtonInOneFrameAdvanceOneLevel) {
    LevelManager::Ins().SwitchLevel(3);
    ASSERT_NE(Open<UI_Win>(), nullptr);
    Seconds(0.6f);
    const platform::Vector2 at{540 + kButton.x, 960 + kButton.y};
    // Both press and release pairs are queued before a frame runs, so the two clicks arrive
    // together. Starting from level 3, a result of 5 would mean that the second click counted as
    // well.
    for (int i = 0; i < 2; ++i) {
        platform::EventSystem::QueuePointer(platform::PointerAction::Down, at);
        platform::EventSystem::QueuePointer(platform::PointerAction::Up, at);
    }
    Frames();
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 4);
    EXPECT_EQ(gameBuilds, 1);
    // The next scene's win screen advances again.
    ASSERT_NE(Open<UI_Win>(), nullptr);
    // This screen belongs to the rebuilt scene: its tap moves 4 to 5, so whatever ignored the
    // repeated click does not carry over.
    Seconds(0.6f);
    TapButton();
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 5);
}

TEST_F(EndScreens, AfterAWinTheNextScenesMenuShowsTheNextLevel) {
    // The children have one-letter names because fields are tied to objects by reference; only the
    // caption behind mTile is read.
    Write("UI/UI_Menu.json",
          R"({"name": "UI_Menu", )" + std::string(kFull) + R"(, "components": [
        {"type": "UI_Menu", "fields": {"mBtnShock": )" +
              RefTo("s", "Toggle") + R"(, "mBtnAutio": )" + RefTo("a", "Toggle") + R"(, "mBtnSetting": )" +
              RefTo("b", "Image") + R"(, "mTips": )" + RefTo("t", "Text") + R"(, "mTile": )" +
              RefTo("c", "Text") + R"(}}], "children": [)" + Child("s", R"({"type": "Toggle"})") + "," +
              Child("a", R"({"type": "Toggle"})") + "," + Child("b", R"({"type": "Image"})") + "," +
              Child("t", R"({"type": "Text"})") + "," + Child("c", R"({"type": "Text"})") + "]}");
    UI_Win* win = Open<UI_Win>();
    ASSERT_NE(win, nullptr);
    Seconds(0.6f);
    TapButton();
    // Fatal, since the menu must open in the rebuilt scene. The level went from 0 to 1, hence
    // "LEVEL 02".
    ASSERT_EQ(gameBuilds, 1);
    UI_Menu* menu = Open<UI_Menu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->mTile->text(), "LEVEL 02");
}

TEST_F(EndScreens, FailShowsTheLevelAndTheRestartButtonHidesItThenTheSameLevelReloads) {
    LevelManager::Ins().SwitchLevel(4);
    UI_Fail* fail = Open<UI_Fail>();
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(fail->mTxLevel->text(), "LEVEL 05");
    Seconds(0.6f);
    // The raw pointer dangles once the scene is replaced; the Ref turns false instead, so it is
    // checked before the pointer is used.
    Ref<UI_Fail> ref(fail);
    TapButton();
    ASSERT_TRUE(ref);
    EXPECT_EQ(fail->State, UI_Base::UIState::Close) << "the template's binding closes the screen";
    EXPECT_EQ(gameBuilds, 0) << "not before the hide has finished";
    Seconds(0.7f);
    EXPECT_EQ(gameBuilds, 1);
    EXPECT_FALSE(ref) << "gone with the old scene";
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 4);
}

TEST_F(EndScreens, TheFailScreensOwnListenerDoesNothingWithoutTheBinding) {
    // Replaces the template from SetUp before the first Open reads it.
    Write("UI/UI_Fail.json", EndTemplate("UI_Fail", false, ""));
    UI_Fail* fail = Open<UI_Fail>();
    ASSERT_NE(fail, nullptr);
    Seconds(0.6f);
    LogCapture log;
    TapButton();
    // Waits as long as the bound case needs for its reload, so a late one would be noticed.
    Seconds(0.7f);
    EXPECT_EQ(fail->State, UI_Base::UIState::Open);
    EXPECT_EQ(gameBuilds, 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

}  // namespace
