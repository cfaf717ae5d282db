#pragma once
// The win screen: shows the number of the level just won and the finish-line marker the boss
// reached; its button stores the next level and reloads the game scene. It is never hidden: the
// reload replaces it.
#include "core/FieldAttributes.h"
#include "scene/Object.h"
#include "ui/UI_Base.h"

namespace platform {
class Button;
class Text;
}  // namespace platform

class UI_Win : public UI_Base {
public:
    static constexpr AAutoQuote AutoQuoteMark{};

    /// The level caption.
    platform::Ref<platform::Text> mTxLevel;
    /// Continues to the next level.
    platform::Ref<platform::Button> mBtnRestart;
    /// Not written by any operation.
    platform::Ref<platform::Text> mTxCoin;
    /// Plays the run just won again (UI_Replay::Watch); the screen comes back when it ends.
    platform::Ref<platform::Button> mBtnReplay;
    /// The marker the boss reached ("×N"), written when the screen opens.
    platform::Ref<platform::Text> mTxReach;

    /// Adds the button's click listener (OnClickBtnRestart).
    void InitUIA();
    /// InitUIA and the replay button's listener, before the first frame.
    void Start() override;
    void Fields(platform::FieldVisitor& v) override;

protected:
    /// The level-complete analytics event (through SDKMgr::Ins; an error line and no event when the
    /// bridge is missing), then the caption "LEVEL " + the two-digit number of the level just
    /// played (the record is not yet advanced) and the marker the boss reached ("×N").
    void UILoadInit(const UIParams& _params) override;
    void UILoadFinsh() override {}
    void UIHideFinsh() override {}

private:
    /// Stores the next level and reloads the game scene; `go` is not used.
    void OnClickBtnRestart(platform::Button* go);
};
