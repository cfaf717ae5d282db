/*
 * Connects an end screen to the recorder's playback. Watch starts playback and swaps the screens;
 * Update then polls the recorder and closes this screen once playback is over, whatever ended it.
 * The slider works in fractions of the recording and the recorder in time, so values are
 * multiplied or divided by Length. The recorder is looked up again at each use, and without one
 * the slider and taps do nothing.
 */
#include "screens/UI_Replay.h"

#include "base/Log.h"
#include "canvas/Button.h"
#include "gameplay/Game_RunRecorder.h"
#include "scene/SceneObject.h"
#include "screens/ReplaySlider.h"
#include "ui/UIManager.h"

using namespace platform;

bool UI_Replay::Watch(UI_Base& endScreen) {
    Game_RunRecorder* recorder = Game_RunRecorder::Current();
    if (!recorder || !recorder->HasRecording()) {
        Log::Warning("UI_Replay.Watch: there is no recorded run to play");
        return false;
    }
    Ref<UI_Base> back(&endScreen);
    // Playback is started before the end screen is switched off, so a refusal leaves that screen
    // in place.
    if (!recorder->Play([back] {
            UI_Base* s = back.TryGet();
            if (!s) return;
            s->gameObject().SetActive(true);
            // Above the replay screen, which is still fading out: the next tap is the end screen's.
            s->transform().SetAsLastSibling();
        }))
        return false;
    // Switched off rather than hidden: hiding the fail screen reloads the level.
    endScreen.gameObject().SetActive(false);
    if (UIManager* ui = UIManager::Ins().TryGet())
        ui->LoadUIAsy<UI_Replay>();
    else
        Log::Error("UI_Replay.Watch: UIManager is missing; the replay plays without its screen");
    return true;
}

void UI_Replay::Offer(UI_Base& endScreen, Button* button) {
    if (!button) return;
    Ref<UI_Base> screen(&endScreen);
    button->onClick.Add([screen] {
        if (UI_Base* s = screen.TryGet()) Watch(*s);
    });
}

void UI_Replay::InitUI() {
    if (ReplaySlider* slider = mSldReplay.TryGet()) {
        // A slider value of 0.25 on a 40 s recording scrubs to 10 s.
        slider->onScrub.Add([](float v) {
            if (Game_RunRecorder* r = Game_RunRecorder::Current()) r->Scrub(v * r->Length());
        });
        slider->onRelease.Add([](float v) {
            if (Game_RunRecorder* r = Game_RunRecorder::Current()) r->Resume(v * r->Length());
        });
    }
    UI_Base::InitUI();
}

void UI_Replay::UILoadInit(const UIParams&) {
    if (ReplaySlider* slider = mSldReplay.TryGet()) slider->SetValueWithoutNotify(0);
}

void UI_Replay::Update() {
    if (State != UIState::Open) return;
    Game_RunRecorder* r = Game_RunRecorder::Current();
    if (!r || !r->IsWatching()) {
        if (UIManager* ui = UIManager::Ins().TryGet()) ui->HideUI(this, nullptr);
        return;
    }
    ReplaySlider* slider = mSldReplay.TryGet();
    const float length = r->Length();
    // While held, the slider belongs to the finger, so playback must not move it. The length test
    // avoids a division by zero.
    if (slider && !slider->isHeld() && length > 0) slider->SetValueWithoutNotify(r->PlayTime() / length);
}

void UI_Replay::OnPointerClick(PointerEventData&) {
    if (State != UIState::Open) return;
    // Only ends playback; Update notices on its next run and hides the screen.
    if (Game_RunRecorder* r = Game_RunRecorder::Current()) r->End();
}

void UI_Replay::Fields(FieldVisitor& v) { v("mSldReplay", mSldReplay); }
