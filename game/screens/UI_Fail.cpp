/*
 * Reports the lost level, fills in the screen's texts and leads on to the next load. UILoadInit
 * reads the run's result from the scene, so it must run before UIHideFinsh has GameControll load
 * again. Start adds the button listeners apart from that path.
 */
#include "screens/UI_Fail.h"

#include "base/Log.h"
#include "canvas/Button.h"
#include "canvas/Text.h"
#include "gameplay/GameControll.h"
#include "screens/LevelCaption.h"
#include "screens/RunSummary.h"
#include "screens/UI_Replay.h"
#include "services/SDKMgr.h"

using namespace platform;

namespace {
/// The one listener every fail screen adds: leaving the screen is the template's binding.
void OnRestartEmpty() {}
}  // namespace

void UI_Fail::InitUIA() {
    if (mBtnRestart) mBtnRestart->onClick.Add(&OnRestartEmpty);
}

void UI_Fail::Start() {
    InitUIA();
    UI_Replay::Offer(*this, mBtnReplay.TryGet());
}

void UI_Fail::UILoadInit(const UIParams&) {
    if (SDKMgr* sdk = SDKMgr::Ins().TryGet())
        sdk->LevelEvent(platform::services::GAProgressionStatus::Fail);
    else
        Log::Error("SDKMgr不存在：关卡事件未发送");
    const std::string caption = screencaption::LevelCaption();
    // An empty caption keeps the template's text.
    if (mTxLevel && !caption.empty()) mTxLevel->SetText(caption);
    // Without a swarm or a boss TrackPercent gives no value, and the label is then emptied.
    if (mTxReach) mTxReach->SetText(runsummary::PercentText(runsummary::TrackPercent()));
}

void UI_Fail::UIHideFinsh() { GameControll::NextLevel(); }

void UI_Fail::Bindings(BindingVisitor& v) { v("CloseUI", static_cast<UI_Base*>(this), &UI_Base::CloseUI); }

void UI_Fail::Fields(FieldVisitor& v) {
    v("mTxLevel", mTxLevel);
    v("mBtnRestart", mBtnRestart);
    v("mBtnReplay", mBtnReplay);
    v("mTxReach", mTxReach);
}
