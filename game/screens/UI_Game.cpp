/*
 * Runs the HUD: it turns drags into movement scaled to the screen, shows the swarm count and
 * coins, and fades itself in and out. Start sets the scale in centor, hands the HUD to
 * GameControll and writes the first count. The drag handlers leave movement in SlefDelta,
 * SliderRatio and Delta, and Update clears the first and last. ShowUI and HideUI share State and
 * InitFade, so each stops the other's running fade.
 */
#include "screens/UI_Game.h"

#include <string>

#include "base/Trace.h"
#include "canvas/Button.h"
#include "canvas/CanvasGroup.h"
#include "canvas/EventData.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "scene/Screen.h"
#include "scene/Time.h"
#include "screens/RunChart.h"
#include "screens/RunSummary.h"
#include "screens/ScreenFade.h"

using namespace platform;

namespace {
Vector2 PerAxis(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
}  // namespace

void UI_Game::ChangeNum(int number) {
    // Clamped once, so badge, run log and trace all get the same number: -2 is shown and logged as
    // 0.
    const int shown = number < 0 ? 0 : number;
    mNumText->SetText(std::to_string(shown));
    RunSwarmLog::Add(*this, Time::time(), shown);
    if (Trace::IsOpen()) {
        nlohmann::ordered_json f;
        f["count"] = shown;
        Trace::Write("swarm", f);
    }
}

void UI_Game::MoveTxNumber(Vector2 pos) {
    if (auto* rt = dynamic_cast<RectTransform*>(&mNumBg->transform())) rt->SetAnchoredPosition(pos);
}

void UI_Game::InitUIA() {
    if (mBtnReset) mBtnReset->onClick.Add([] {});
}

void UI_Game::InitUI() {
    InitUIA();
    UI_Base::InitUI();
}

void UI_Game::UILoadInit(const UIParams&) {
    if (mTxCion) mTxCion->SetText(std::to_string(GameControll::GetCoin()));
}

void UI_Game::ShowUI(float animTime, const UIParams&) {
    if (State == UIState::Open) return;
    State = UIState::Open;
    // Stops a hide still fading, whose completion would otherwise move the screen away after it
    // was shown again.
    InitFade.Kill(false);
    InitSequence.Kill(false);
    UILoadInit({});
    GameControll::AudioOpen();
    Ref<UI_Game> self(this);
    InitFade = screenfade::FadeIn(*this, canvas(), animTime, [self] {
        if (UI_Game* s = self.TryGet()) s->UILoadFinsh();
    });
}

void UI_Game::HideUI(std::function<void()> animFinsh, float animTime) {
    // A second hide returns here without calling animFinsh.
    if (State == UIState::Close) return;
    State = UIState::Close;
    InitFade.Kill(false);
    InitSequence.Kill(false);
    Ref<UI_Game> self(this);
    InitFade = screenfade::FadeOut(
        *this, canvas(), animTime, {float(Screen::width()), 0},
        [self] {
            if (UI_Game* s = self.TryGet()) s->UIHideFinsh();
        },
        std::move(animFinsh));
}

void UI_Game::OnBeginDrag(PointerEventData& e) {
    IsDown = true;
    // The event system begins a drag only once the finger has passed the drag threshold; starting
    // from the press position keeps that first stretch in the first drag's movement.
    currectPosition = cachePos = e.pressPosition;
}

void UI_Game::OnDrag(PointerEventData& e) {
    // On a screen 1080 pixels wide centor.x is 540, so a move of 54 pixels to the right gives 0.1.
    // cachePos then moves up, so the next event counts only the stretch since this one.
    SlefDelta = PerAxis(e.position - cachePos, centor);
    SliderRatio = SlefDelta;
    cachePos = e.position;
    Delta = PerAxis(e.delta, centor);
}

void UI_Game::OnEndDrag(PointerEventData&) { IsDown = false; }

void UI_Game::Start() {
    centor = {Screen::width() * 0.5f, Screen::height() * 0.5f};
    GameControll::SetUI_Game(Ref<UI_Game>(this));
    runsummary::NoteStart();
    // The swarm reports only changes: fists that spawned before the HUD existed (a tap on play
    // after the start-up fists are in) would leave the badge at the template's text.
    if (Game_FistCreate* swarm = GameControll::Game_FistCreate.TryGet())
        ChangeNum(static_cast<int>(swarm->_disFist.size()));
}

// Drops the last event's movement so that it is not read again in a later frame with no drag;
// SliderRatio keeps its value.
void UI_Game::Update() {
    SlefDelta = {0, 0};
    Delta = {0, 0};
}

void UI_Game::Fields(FieldVisitor& v) {
    v("mTxCion", mTxCion);
    v("mBtnReset", mBtnReset);
    v("mTxKill", mTxKill);
    v("mNumBg", mNumBg);
    v("mNumText", mNumText);
    v("centor", centor);
    v("currectPosition", currectPosition);
    v("cachePos", cachePos);
}
