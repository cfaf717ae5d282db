#pragma once
// The main menu: the level caption, a pulsing hint, a settings button that unfolds the sound and
// vibration switches below it, and a tap anywhere else on the menu that starts the run. Shows and
// hides with a plain fade.
//
// The settings panel is open exactly while the sound switch's object is active; a fold
// deactivates each switch only when its slide ends, so a click during a fold starts the fold
// again from where the switches are.
#include "core/FieldAttributes.h"
#include "math/Vector.h"
#include "scene/Object.h"
#include "tween/Tween.h"
#include "ui/UI_Base.h"

namespace platform {
class BaseEventData;
class Image;
class RectTransform;
class SceneObject;
class Text;
class Toggle;
}  // namespace platform

class UI_Menu : public UI_Base {
public:
    static constexpr AAutoQuote AutoQuoteMark{};

    /// Unfolded panel: the sound switch this far below the settings button, in canvas units.
    static constexpr float kAudioDrop = 142.0f;
    /// Unfolded panel: the vibration switch this far below the settings button.
    static constexpr float kShockDrop = 284.0f;
    /// Duration of each switch's slide and fade, s of game time.
    static constexpr float kPanelTime = 0.2f;

    /// The vibration switch.
    platform::Ref<platform::Toggle> mBtnShock;
    /// The sound switch.
    platform::Ref<platform::Toggle> mBtnAutio;
    /// The settings button; the switches fold into it.
    platform::Ref<platform::Image> mBtnSetting;
    /// The hint text, pulsing for as long as the menu exists.
    platform::Ref<platform::Text> mTips;
    /// Not written by any operation.
    platform::Ref<platform::Text> mTxCion;
    /// Not written by any operation.
    platform::Ref<platform::Text> mTxKill;
    /// The level caption.
    platform::Ref<platform::Text> mTile;
    /// Unfolded anchored position of the sound switch.
    platform::Vector2 cacheAudioPos;
    /// Unfolded anchored position of the vibration switch.
    platform::Vector2 cacheShockPos;
    /// Running slide of the sound switch.
    platform::Tween audioTweener;
    /// Running slide of the vibration switch.
    platform::Tween shockTweener;
    /// Running fade of the sound switch.
    platform::Tween audioAplha;
    /// Running fade of the vibration switch.
    platform::Tween shockAplha;
    /// The sound switch's rectangle.
    platform::Ref<platform::RectTransform> rectAudio;
    /// The vibration switch's rectangle.
    platform::Ref<platform::RectTransform> rectShock;

    /// Base registration, the fists painted in the skin in use, switch listeners, folded panel,
    /// touch handlers, hint pulse. The switches are set to the stored settings without notifying
    /// (no sound, nothing stored); each switch's face (SwitchIcon) shows its state.
    void InitUI() override;
    /// Adds the two switches' value-changed listeners.
    void InitUIA();
    /// Fades in over `animTime` s (game time) without a scale change; nothing while Open.
    void ShowUI(float animTime, const UIParams& _params) override;
    /// Fades out over `animTime` s, then moves one reference width right and calls `animFinsh`;
    /// nothing while Close.
    void HideUI(std::function<void()> animFinsh, float animTime) override;

    void Fields(platform::FieldVisitor& v) override;

protected:
    /// Caption "LEVEL " + the two-digit level number.
    void UILoadInit(const UIParams& _params) override;

private:
    void OnSettingClick(platform::SceneObject* _listener, platform::BaseEventData* _args,
                        const UIParams& _params);
    void OnPlayClick(platform::SceneObject* _listener, platform::BaseEventData* _args,
                     const UIParams& _params);
    void OnClickBtnShock(platform::Toggle* go);
    void OnClickBtnAutio(platform::Toggle* go);
    void KillPanelTweens();

    platform::Tween _tipsPulse;
};
