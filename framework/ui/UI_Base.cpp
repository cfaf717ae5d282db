/*
 * Runs the life of one screen. InitUI registers it with the message hub, ShowUI and HideUI switch
 * State and drive the animations, and UIDestroy takes its names off the hub again. State changes
 * at the start of an animation, so a repeated call in the same direction returns at once, while
 * one in the other direction replaces the running animation. Completion callables hold the screen
 * by Ref, because it can be destroyed while a tween runs.
 */
#include "ui/UI_Base.h"

#include "audio/AudioMa.h"
#include "base/Trace.h"
#include "base/TypeName.h"
#include "canvas/CanvasGroup.h"
#include "canvas/CanvasScaler.h"
#include "core/SceneObjectExtens.h"
#include "messaging/MPC.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"
#include "ui/UIManager.h"

using namespace platform;

namespace {
RectTransform* RectOf(Behaviour& b) { return dynamic_cast<RectTransform*>(&b.transform()); }

// typeid on the reference yields the derived screen's class, so the trace names the actual screen.
void TraceScreen(const UI_Base& ui, const char* action) {
    if (!Trace::IsOpen()) return;
    nlohmann::ordered_json f;
    f["name"] = DottedTypeName(typeid(ui));
    f["action"] = action;
    Trace::Write("screen", f);
}
}  // namespace

std::function<void()> UI_Base::OpenSound = &UI_Base::PlayOpenSound;

void UI_Base::PlayOpenSound() { AudioMa::PlayAudio("卡通点击按钮", false, 0); }

void UI_Base::InitUI() {
    const std::string name = DottedTypeName(typeid(*this));
    Ref<UI_Base> self(this);
    // The hub outlives screens; the callable must not reach a destroyed one.
    EventMessage::Notiification fn("HandleNotification", [self](INotification& n) {
        if (UI_Base* s = self.TryGet()) s->HandleNotification(n);
    });
    Register(name, std::move(fn));
}

// Works from the names that Register recorded, so a derived screen using Register needs no cleanup
// of its own. An override that does not call this one leaves that work undone.
void UI_Base::UIDestroy() {
    for (const std::string& key : ActionMess) MPC::UnRegister(key);
    MPC::UnRegister(DottedTypeName(typeid(*this)));
}

void UI_Base::UIShow(const UIParams& _params) { ShowUI(0.5f, _params); }

// Show and hide drive the same alpha and scale, so the old tweens must go before new ones start,
// or both would write the same values.
void UI_Base::StopAnimations() {
    InitFade.Kill(false);
    InitSequence.Kill(false);
    InitFade = {};
    InitSequence = {};
}

void UI_Base::ShowUI(float animTime, const UIParams& _params) {
    if (State == UIState::Open) return;
    State = UIState::Open;
    TraceScreen(*this, "show");
    StopAnimations();
    UILoadInit(_params);
    if (OpenSound) OpenSound();
    // Undoes the sideways move made at the end of an earlier hide.
    if (RectTransform* rt = RectOf(*this)) {
        rt->SetOffsetMin({0, 0});
        rt->SetOffsetMax({0, 0});
    }
    // The last sibling is drawn last, which puts the screen above the others under the same
    // parent.
    transform().SetAsLastSibling();
    CanvasGroup& group = canvas();
    group.SetAlpha(0);
    InitFade = Tweens::Fade(Ref<CanvasGroup>(&group), 1, animTime);
    transform().SetLocalScale({0.6f, 0.6f, 0.6f});
    Ref<Transform> tr(&transform());
    Ref<UI_Base> self(this);
    InitSequence = Tweens::NewSequence();
    // With animTime 0.5 the scale goes from 0.6 to 1.2 in 0.2 s, then settles at 1.0 in 0.3 s.
    InitSequence.Append(Tweens::Scale(tr, 1.2f, animTime * 0.4f).SetUpdate(true))
        .Append(Tweens::Scale(tr, 1.0f, animTime * 0.6f).SetUpdate(true))
        .SetUpdate(true)
        .OnComplete([self] {
            if (UI_Base* s = self.TryGet()) s->UILoadFinsh();
        });
}

void UI_Base::HideUI(std::function<void()> animFinsh, float animTime) {
    if (State == UIState::Close) return;
    State = UIState::Close;
    TraceScreen(*this, "hide");
    StopAnimations();
    CanvasGroup& group = canvas();
    // Starts from full opacity even when a show was cut short halfway.
    group.SetAlpha(1);
    InitFade = Tweens::Fade(Ref<CanvasGroup>(&group), 0, animTime);
    Ref<Transform> tr(&transform());
    Ref<UI_Base> self(this);
    InitSequence = Tweens::NewSequence();
    // With animTime 0.5 the scale rises to 1.2 in 0.3 s, then drops to 0.6 in 0.2 s.
    InitSequence.Append(Tweens::Scale(tr, 1.2f, animTime * 0.6f).SetUpdate(true))
        .Append(Tweens::Scale(tr, 0.6f, animTime * 0.4f).SetUpdate(true))
        .SetUpdate(true)
        .OnComplete([self, animFinsh = std::move(animFinsh)] {
            // If the screen is gone by now, neither the hook nor animFinsh runs.
            UI_Base* s = self.TryGet();
            if (!s) return;
            s->UIHideFinsh();
            // Without a manager or a scaler there is no canvas width to step past: the screen
            // then stays in place, transparent.
            Ref<UIManager> ma = SingleMonoObj<UIManager>::Ins();
            CanvasScaler* scaler = ma ? ma->Scaler() : nullptr;
            if (RectTransform* rt = RectOf(*s); rt && scaler) {
                // Equal offsets shift the rectangle without resizing it: a reference width of 1080
                // gives (1080, 0) for both corners.
                const Vector2 off{scaler->referenceResolution().x, 0};
                rt->SetOffsetMin(off);
                rt->SetOffsetMax(off);
            }
            // Must stay last: the callable from UIManager::CloseUI destroys this screen's object.
            if (animFinsh) animFinsh();
        });
}

// Empty defaults, so a derived screen overrides just the hooks it needs.
void UI_Base::HandleNotification(INotification&) {}
void UI_Base::UILoadInit(const UIParams&) {}
void UI_Base::UILoadFinsh() {}
void UI_Base::UIHideFinsh() {}

void UI_Base::CloseUI() {
    if (Ref<UIManager> ma = SingleMonoObj<UIManager>::Ins()) ma->CloseUI(this);
}

// A key registered twice is recorded twice, and UIDestroy then unregisters it twice.
void UI_Base::Register(const std::string& key, EventMessage::Notiification notiification) {
    ActionMess.push_back(key);
    MPC::Register(key, std::move(notiification));
}

void UI_Base::UnRegister(const EventMessage::Notiification& notiification) { MPC::UnRegister(notiification); }

CanvasGroup& UI_Base::canvas() {
    if (!_canvas) _canvas = platform::Ref(SceneObjectExtens::GetOrAdd<CanvasGroup>(gameObject()));
    return *_canvas;
}
