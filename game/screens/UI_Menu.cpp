/*
 * InitUI records where the two switches belong, folds them under the settings button and binds the
 * clicks; from then on the class reacts to calls. ShowUI and HideUI take turns on one fade,
 * InitFade, with State deciding whether a call does anything. OnSettingClick runs a slide and a
 * fade per switch, and KillPanelTweens stops the old ones before new ones start. Switch changes go
 * straight to GameControll, so the menu keeps no copy of the settings. OnPlayClick hands over to
 * UI_Game and sets the run going.
 */
#include "screens/UI_Menu.h"

#include "canvas/CanvasGroup.h"
#include "canvas/CanvasScaler.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "canvas/Toggle.h"
#include "core/SceneObjectExtens.h"
#include "gameplay/GameControll.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"
#include "screens/LevelCaption.h"
#include "screens/ScreenFade.h"
#include "screens/SkinLook.h"
#include "screens/UI_Game.h"
#include "ui/EventTriggerListener.h"
#include "ui/UIManager.h"

using namespace platform;

namespace {
// Gives null for an object without a RectTransform; the callers use the result directly, so the
// settings button and both switches must have one.
RectTransform* RectOf(Component& c) { return dynamic_cast<RectTransform*>(&c.transform()); }
}  // namespace

void UI_Menu::InitUI() {
    UI_Base::InitUI();
    // The fists wear the skin in use from the first frame of every level.
    skinlook::ApplyToFists();
    InitUIA();
    // Without this the switches would show the template's state, not the player's settings.
    mBtnAutio->SetIsOnWithoutNotify(GameControll::IsAudio());
    mBtnShock->SetIsOnWithoutNotify(GameControll::IsShock());

    rectAudio = platform::Ref(RectOf(*mBtnAutio));
    rectShock = platform::Ref(RectOf(*mBtnShock));
    const Vector2 p = RectOf(*mBtnSetting)->anchoredPosition();
    // Measured from the settings button with y growing upward: a button at (50, -60) puts the
    // sound switch at (50, -202) and the vibration switch at (50, -344).
    cacheAudioPos = {p.x + 0, p.y - kAudioDrop};
    cacheShockPos = {p.x + 0, p.y - kShockDrop};
    // Folded means inactive and lying on the settings button, so the first click finds the panel
    // closed and slides the switches out from there.
    mBtnAutio->gameObject().SetActive(false);
    rectAudio->SetAnchoredPosition(p);
    mBtnShock->gameObject().SetActive(false);
    rectShock->SetAnchoredPosition(p);

    // The handlers hold a handle instead of a bare pointer, so a click that arrives after the menu
    // is destroyed does nothing.
    Ref<UI_Menu> self(this);
    EventTriggerListener::Get(&mBtnSetting->gameObject())
        ->SetEventHandle(EnumTouchEventType::OnClick,
                         [self](SceneObject* l, BaseEventData* e, const UIParams& p) {
                             if (UI_Menu* s = self.TryGet()) s->OnSettingClick(l, e, p);
                         },
                         {});
    EventTriggerListener* own = EventTriggerListener::Get(&gameObject());
    own->SetEventHandle(EnumTouchEventType::OnClick,
                        [self](SceneObject* l, BaseEventData* e, const UIParams& p) {
                            if (UI_Menu* s = self.TryGet()) s->OnPlayClick(l, e, p);
                        },
                        {});
    own->isAnim = false;

    // A loop count of -1 repeats without end and Yoyo runs every second pass backwards: one second
    // up to 1.2, one second back.
    _tipsPulse = Tweens::Scale(Ref<Transform>(&mTips->transform()), 1.2f, 1.0f).SetLoops(-1, LoopType::Yoyo);
}

void UI_Menu::InitUIA() {
    Ref<UI_Menu> self(this);
    // The listeners read the switch itself, not the value passed along.
    mBtnShock->onValueChanged.Add([self](bool) {
        if (UI_Menu* s = self.TryGet()) s->OnClickBtnShock(s->mBtnShock.TryGet());
    });
    mBtnAutio->onValueChanged.Add([self](bool) {
        if (UI_Menu* s = self.TryGet()) s->OnClickBtnAutio(s->mBtnAutio.TryGet());
    });
}

// ShowUI calls this before the fade, so the caption is current when the menu appears. An empty
// caption leaves the label's text as it was.
void UI_Menu::UILoadInit(const UIParams&) {
    const std::string caption = screencaption::LevelCaption();
    if (mTile && !caption.empty()) mTile->SetText(caption);
}

void UI_Menu::OnClickBtnShock(Toggle* go) {
    GameControll::AudioButton();
    if (go) GameControll::SetIsShock(go->isOn());
}

// The button sound is requested before the new value is stored. With a null switch the sound is
// all that happens.
void UI_Menu::OnClickBtnAutio(Toggle* go) {
    GameControll::AudioButton();
    if (go) GameControll::SetIsAudio(go->isOn());
}

// Two tweens on one property would pull against each other, so all four stop together. Passing
// false leaves each switch where it had got to, which is where the next slide begins.
void UI_Menu::KillPanelTweens() {
    audioTweener.Kill(false);
    shockTweener.Kill(false);
    audioAplha.Kill(false);
    shockAplha.Kill(false);
}

void UI_Menu::OnSettingClick(SceneObject*, BaseEventData*, const UIParams&) {
    GameControll::AudioButton();
    // The first click may add the CanvasGroup that the fade needs; later clicks reuse it.
    CanvasGroup* audioGroup = SceneObjectExtens::GetOrAdd<CanvasGroup>(mBtnAutio->gameObject());
    CanvasGroup* shockGroup = SceneObjectExtens::GetOrAdd<CanvasGroup>(mBtnShock->gameObject());
    const bool open = mBtnAutio->gameObject().activeSelf();
    KillPanelTweens();
    if (open) {
        // A second click 0.1 s into a fold still finds the switches active, so it lands here:
        // alpha jumps back to 1 and a full 0.2 s fold runs from their present positions.
        audioGroup->SetAlpha(1);
        shockGroup->SetAlpha(1);
        audioAplha = Tweens::Fade(Ref<CanvasGroup>(audioGroup), 0, kPanelTime);
        shockAplha = Tweens::Fade(Ref<CanvasGroup>(shockGroup), 0, kPanelTime);
        // Read at each fold, whereas the unfolded positions are the ones InitUI stored.
        const Vector2 home = RectOf(*mBtnSetting)->anchoredPosition();
        Ref<SceneObject> audioObject(&mBtnAutio->gameObject());
        Ref<SceneObject> shockObject(&mBtnShock->gameObject());
        // Deactivating only on completion keeps the slide visible, and it is also what makes the
        // next click count as an opening.
        audioTweener = Tweens::AnchorPos(rectAudio, home, kPanelTime).OnComplete([audioObject] {
            if (SceneObject* o = audioObject.TryGet()) o->SetActive(false);
        });
        shockTweener = Tweens::AnchorPos(rectShock, home, kPanelTime).OnComplete([shockObject] {
            if (SceneObject* o = shockObject.TryGet()) o->SetActive(false);
        });
    } else {
        // Alpha goes to 0 before the objects are activated; otherwise a newly added group would
        // show the switches at full strength before the fade begins.
        audioGroup->SetAlpha(0);
        shockGroup->SetAlpha(0);
        audioAplha = Tweens::Fade(Ref<CanvasGroup>(audioGroup), 1, kPanelTime);
        shockAplha = Tweens::Fade(Ref<CanvasGroup>(shockGroup), 1, kPanelTime);
        mBtnAutio->gameObject().SetActive(true);
        mBtnShock->gameObject().SetActive(true);
        audioTweener = Tweens::AnchorPos(rectAudio, cacheAudioPos, kPanelTime);
        shockTweener = Tweens::AnchorPos(rectShock, cacheShockPos, kPanelTime);
    }
}

// The run starts at once, without waiting for the half-second fade or for the HUD to finish
// loading.
void UI_Menu::OnPlayClick(SceneObject*, BaseEventData*, const UIParams&) {
    HideUI(nullptr, 0.5f);
    LoadUIAsy<UI_Game>(UIParams{});
    GameControll::SetGameRun(true);
}

void UI_Menu::ShowUI(float animTime, const UIParams&) {
    if (State == UIState::Open) return;
    State = UIState::Open;
    // A fade-out still running would work against the new fade-in, so it is stopped first.
    InitFade.Kill(false);
    InitSequence.Kill(false);
    UILoadInit({});
    GameControll::AudioOpen();
    Ref<UI_Menu> self(this);
    InitFade = screenfade::FadeIn(*this, canvas(), animTime, [self] {
        if (UI_Menu* s = self.TryGet()) s->UILoadFinsh();
    });
}

void UI_Menu::HideUI(std::function<void()> animFinsh, float animTime) {
    if (State == UIState::Close) return;
    State = UIState::Close;
    InitFade.Kill(false);
    InitSequence.Kill(false);
    // Without a manager or a scaler there is no reference width: the menu stays, transparent.
    Ref<UIManager> ma = SingleMonoObj<UIManager>::Ins();
    CanvasScaler* scaler = ma ? ma->Scaler() : nullptr;
    // The offset is in canvas units: a reference width of 1080 gives (1080, 0).
    const Vector2 away = scaler ? Vector2{scaler->referenceResolution().x, 0} : Vector2{0, 0};
    Ref<UI_Menu> self(this);
    InitFade = screenfade::FadeOut(
        *this, canvas(), animTime, away,
        [self] {
            if (UI_Menu* s = self.TryGet()) s->UIHideFinsh();
        },
        std::move(animFinsh));
}

// The running tweens are not visited, only the widget links, positions and rectangles.
void UI_Menu::Fields(FieldVisitor& v) {
    v("mBtnShock", mBtnShock);
    v("mBtnAutio", mBtnAutio);
    v("mBtnSetting", mBtnSetting);
    v("mTips", mTips);
    v("mTxCion", mTxCion);
    v("mTxKill", mTxKill);
    v("mTile", mTile);
    v("cacheAudioPos", cacheAudioPos);
    v("cacheShockPos", cacheShockPos);
    v("rectAudio", rectAudio);
    v("rectShock", rectShock);
}
