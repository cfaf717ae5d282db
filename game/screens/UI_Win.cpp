#include "screens/UI_Win.h"

#include "base/Log.h"
#include "canvas/Button.h"
#include "canvas/Text.h"
#include "gameplay/GameControll.h"
#include "gameplay/LevelManager.h"
#include "screens/LevelCaption.h"
#include "screens/RunSummary.h"
#include "screens/UI_Replay.h"
#include "services/SDKMgr.h"

using namespace platform;

void UI_Win::InitUIA() {
    if (!mBtnRestart) return;
    Ref<UI_Win> self(this);
    Ref<Button> button = mBtnRestart;
    mBtnRestart->onClick.Add([self, button] {
        if (UI_Win* s = self.TryGet()) s->OnClickBtnRestart(button.TryGet());
    });
}

void UI_Win::Start() {
    InitUIA();
    UI_Replay::Offer(*this, mBtnReplay.TryGet());
}

void UI_Win::UILoadInit(const UIParams&) {
    if (SDKMgr* sdk = SDKMgr::Ins().TryGet())
        sdk->LevelEvent(platform::services::GAProgressionStatus::Complete);
    else
        Log::Error("SDKMgr不存在：关卡事件未发送");
    const std::string caption = screencaption::LevelCaption();
    if (mTxLevel && !caption.empty()) mTxLevel->SetText(caption);
    if (mTxReach) mTxReach->SetText(runsummary::MarkerText(runsummary::ReachedMarker()));
}

void UI_Win::OnClickBtnRestart(Button*) {
    // One advance per win screen: a second tap before the reload (two in one frame) would store
    // id + 2 and skip a level. The reload destroys this screen, and the next win opens a new one.
    static Ref<UI_Win> advanced;
    if (advanced == Ref<UI_Win>(this)) return;
    advanced = Ref<UI_Win>(this);
    // A missing record (only a failing store) is logged by the manager; the reload still happens.
    if (auto record = LevelManager::Ins().GetDefaultLevelInfo())
        LevelManager::Ins().SwitchLevel(record->id + 1);
    GameControll::NextLevel();
}

void UI_Win::Fields(FieldVisitor& v) {
    v("mTxLevel", mTxLevel);
    v("mBtnRestart", mBtnRestart);
    v("mTxCoin", mTxCoin);
    v("mBtnReplay", mBtnReplay);
    v("mTxReach", mTxReach);
}
