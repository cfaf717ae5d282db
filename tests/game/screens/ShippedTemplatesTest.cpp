/*
 * Opens the menu, win, fail and shop screens from the project's real content templates and checks
 * that the template references lead to objects of the expected names. The fixture also registers a
 * "Game" scene whose builder counts its runs, so a test can tell a reload from a screen that
 * merely closes. Taps are aimed by working out a control's pixel centre from its own rect, so a
 * control can move in a template without the tests changing.
 */
#include <gtest/gtest.h>

#include "base/Log.h"
#include "canvas/Button.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "canvas/Toggle.h"
#include "game/screens/ScreenFixture.h"
#include "gameplay/GameControll.h"
#include "gameplay/LevelManager.h"
#include "scene/Scene.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Menu.h"
#include "screens/UI_Shop.h"
#include "screens/UI_Win.h"

using namespace platform;
using namespace screenstest;

namespace {

/// The game's own screen templates under content/, on a 1080 x 1920 pixel canvas.
class ShippedTemplates : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Set after the base set-up, so this root is the one in force when a test opens a screen.
        Resources::SetRoot("");
        SceneRegistry::Register("Game", [this](Scene&) {
            ++gameBuilds;
            BuildScreenScene();
        });
    }
    template <class C>
    static void ExpectNamed(const Ref<C>& r, const char* name) {
        // A fatal failure leaves only this helper: it guards the dereference below, while the
        // calling test goes on to its other checks.
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->gameObject().name(), name);
    }
    /// Screen pixels of the centre of a control (centred pivot, one anchor point, on a screen-sized
    /// parent).
    static Vector2 At(Component* c) {
        // With both anchors at (0.5, 0.5) and an anchored position of (200, 400) this gives (540 +
        // 200, 960 + 400) = (740, 1360). It holds only while one canvas unit is one pixel.
        const RectTransform& r = Rect(c);
        const Vector2 anchor = (r.anchorMin() + r.anchorMax()) * 0.5f;
        const Vector2 p = r.anchoredPosition();
        return {1080 * anchor.x + p.x, 1920 * anchor.y + p.y};
    }
    int gameBuilds = 0;
};

TEST_F(ShippedTemplates, MenuControlsAreWiredAndTheSettingsAndPlayTapsWork) {
    // Level ids count from zero and the caption shows id + 1, so id 2 reads "LEVEL 03".
    LevelManager::Ins().SwitchLevel(2);
    UI_Menu* menu = Open<UI_Menu>();
    ASSERT_NE(menu, nullptr);
    ExpectNamed(menu->mBtnShock, "mBtnShock");
    ExpectNamed(menu->mBtnAutio, "mBtnAutio");
    ExpectNamed(menu->mBtnSetting, "mBtnSetting");
    ExpectNamed(menu->mTips, "mTips");
    ExpectNamed(menu->mTxCion, "mTxCion");
    ExpectNamed(menu->mTxKill, "mTxKill");
    ExpectNamed(menu->mTile, "mTile");
    EXPECT_EQ(menu->mTile->text(), "LEVEL 03");
    Seconds(0.6f);
    Tap(At(menu->mBtnSetting.Get()));
    EXPECT_TRUE(menu->mBtnAutio->gameObject().activeSelf());
    EXPECT_FALSE(GameControll::GameRun());
    Seconds(0.3f);
    Tap(At(menu->mTips.Get()));
    EXPECT_TRUE(GameControll::GameRun());
    EXPECT_EQ(menu->State, UI_Base::UIState::Close);
}

TEST_F(ShippedTemplates, WinButtonAdvancesTheLevel) {
    UI_Win* win = Open<UI_Win>();
    ASSERT_NE(win, nullptr);
    ExpectNamed(win->mTxLevel, "mTxLevel");
    ExpectNamed(win->mBtnRestart, "mBtnRestart");
    ExpectNamed(win->mTxCoin, "mTxCoin");
    EXPECT_EQ(win->mTxLevel->text(), "LEVEL 01");
    Seconds(0.6f);
    Tap(At(win->mBtnRestart.Get()));
    EXPECT_EQ(gameBuilds, 1);
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 1);
}

TEST_F(ShippedTemplates, FailRestartClosesTheScreenAndItsHideReloadsTheSameLevel) {
    LevelManager::Ins().SwitchLevel(4);
    UI_Fail* fail = Open<UI_Fail>();
    ASSERT_NE(fail, nullptr);
    ExpectNamed(fail->mTxLevel, "mTxLevel");
    ExpectNamed(fail->mBtnRestart, "mBtnRestart");
    EXPECT_EQ(fail->mTxLevel->text(), "LEVEL 05");
    Seconds(0.6f);
    LogCapture log;
    Tap(At(fail->mBtnRestart.Get()));
    // The tap only starts the close; the scene is rebuilt once the hide has run out, hence no
    // build yet.
    EXPECT_EQ(gameBuilds, 0);
    Seconds(0.7f);
    EXPECT_EQ(gameBuilds, 1);
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 4);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(ShippedTemplates, ShopHoldsItsItemParent) {
    UI_Shop* shop = Open<UI_Shop>();
    ASSERT_NE(shop, nullptr);
    ExpectNamed(shop->mItemParent, "mItemParent");
}

}  // namespace
