#pragma once
// "Watch your run": the screen over an instant replay. The win and fail screens open it through
// Watch, which hides the end screen and plays the run's recording (Game_RunRecorder) from the
// start at game speed. The slider mSldReplay along the bottom follows the play time; holding it
// pauses playback and shows the moment under the finger, letting go plays on from there. A tap
// anywhere else on the screen ends the replay early. When playback ends the replay screen hides
// and the end screen shows again as it was, its buttons working as before.
#include "canvas/EventInterfaces.h"
#include "core/FieldAttributes.h"
#include "scene/Object.h"
#include "ui/UI_Base.h"

class ReplaySlider;

namespace platform {
class Button;
}

class UI_Replay : public UI_Base, public platform::IPointerClickHandler {
public:
    static constexpr AAutoQuote AutoQuoteMark{};

    /// The scrubbing slider.
    platform::Ref<ReplaySlider> mSldReplay;

    /// Plays the scene's recording behind the replay screen, with `endScreen` hidden until the
    /// replay ends. False, and nothing changes, when there is no finished recording (or a
    /// replay is already playing).
    static bool Watch(UI_Base& endScreen);
    /// Makes `button` (may be null) Watch `endScreen` when clicked; the end screens call it.
    static void Offer(UI_Base& endScreen, platform::Button* button);

    /// The slider's listeners, then the base registration.
    void InitUI() override;
    /// Moves the slider with the play time (unless held); hides the screen once the replay is over.
    void Update() override;
    /// A tap outside the slider ends the replay.
    void OnPointerClick(platform::PointerEventData& e) override;
    void Fields(platform::FieldVisitor& v) override;

protected:
    /// The slider back at the start.
    void UILoadInit(const UIParams& _params) override;
};
