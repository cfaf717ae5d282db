#pragma once
// The fail screen: shows the number of the level just lost and how far along the track the swarm
// got; when it has finished hiding it reloads the game scene, so the same level is played again.
// Its restart button leads to that hide through the template's binding to CloseUI; the listener
// this screen adds does nothing.
#include "canvas/Binding.h"
#include "core/FieldAttributes.h"
#include "scene/Object.h"
#include "ui/UI_Base.h"

namespace platform {
class Button;
class Text;
}  // namespace platform

class UI_Fail : public UI_Base, public platform::IBindable {
public:
    static constexpr AAutoQuote AutoQuoteMark{};

    /// The level caption.
    platform::Ref<platform::Text> mTxLevel;
    /// Restart; its own listener does nothing (the template binds it to CloseUI).
    platform::Ref<platform::Button> mBtnRestart;
    /// Plays the run just lost again (UI_Replay::Watch); the screen comes back when it ends.
    platform::Ref<platform::Button> mBtnReplay;
    /// How far the swarm got ("N% OF THE TRACK"), written when the screen opens.
    platform::Ref<platform::Text> mTxReach;

    /// Adds the one shared empty click listener.
    void InitUIA();
    /// InitUIA and the replay button's listener, before the first frame.
    void Start() override;
    void Fields(platform::FieldVisitor& v) override;
    /// Entry points for data files: "CloseUI".
    void Bindings(platform::BindingVisitor& v) override;

protected:
    /// The level-fail analytics event (through SDKMgr::Ins; an error line and no event when the
    /// bridge is missing), then the caption "LEVEL " + the two-digit number of the level just played
    /// and how far the swarm got ("N% OF THE TRACK").
    void UILoadInit(const UIParams& _params) override;
    void UILoadFinsh() override {}
    /// Reloads the game scene; the stored level is unchanged.
    void UIHideFinsh() override;
};
