/*
 * Runs a screen's show and hide as one alpha tween on its canvas group. FadeIn places the screen
 * before the tween starts; FadeOut moves it away only after the tween ends, so the move is not
 * seen. Both return the tween, so the caller can kill it.
 */
#include "screens/ScreenFade.h"

#include "base/Trace.h"
#include "base/TypeName.h"
#include "canvas/CanvasGroup.h"
#include "scene/Transform.h"
#include "ui/UI_Base.h"

using namespace platform;

namespace screenfade {

namespace {
// Equal offsets on both corners shift the rectangle without resizing it; a transform that is not a
// RectTransform is left alone.
void SetOffsets(UI_Base& screen, Vector2 v) {
    if (auto* rt = dynamic_cast<RectTransform*>(&screen.transform())) {
        rt->SetOffsetMin(v);
        rt->SetOffsetMax(v);
    }
}
// These fades replace the base's show and hide, so they write the base's trace lines.
void TraceScreen(const UI_Base& screen, const char* action) {
    if (!Trace::IsOpen()) return;
    nlohmann::ordered_json f;
    f["name"] = DottedTypeName(typeid(screen));
    f["action"] = action;
    Trace::Write("screen", f);
}
}  // namespace

Tween FadeIn(UI_Base& screen, CanvasGroup& group, float animTime, std::function<void()> done) {
    TraceScreen(screen, "show");
    SetOffsets(screen, {0, 0});
    screen.transform().SetAsLastSibling();
    group.SetAlpha(0);
    return Tweens::Fade(Ref<CanvasGroup>(&group), 1, animTime).OnComplete(std::move(done));
}

Tween FadeOut(UI_Base& screen, CanvasGroup& group, float animTime, Vector2 away,
              std::function<void()> hideFinsh, std::function<void()> animFinsh) {
    TraceScreen(screen, "hide");
    group.SetAlpha(1);
    Ref<UI_Base> self(&screen);
    return Tweens::Fade(Ref<CanvasGroup>(&group), 0, animTime)
        .OnComplete([self, away, hideFinsh = std::move(hideFinsh), animFinsh = std::move(animFinsh)] {
            if (!self) return;
            if (hideFinsh) hideFinsh();
            // Looked up again because hideFinsh may have destroyed the screen; animFinsh still
            // runs in that case.
            if (UI_Base* s = self.TryGet()) SetOffsets(*s, away);
            if (animFinsh) animFinsh();
        });
}

}  // namespace screenfade
