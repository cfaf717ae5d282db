/*
 * Fades a screen in or out through its canvas group's alpha. Showing zeroes the offsets and makes
 * the screen the last sibling before the tween starts; hiding moves it away only once the fade has
 * ended.
 */
#include "screens/ScreenFade.h"

#include "platform/Transform.h"
#include "platform/ui/CanvasGroup.h"
#include "ui/UI_Base.h"

using namespace platform;

namespace screenfade {

namespace {
void SetOffsets(UI_Base& screen, Vector2 v) {
    if (auto* rt = dynamic_cast<RectTransform*>(&screen.transform())) {
        rt->SetOffsetMin(v);
        rt->SetOffsetMax(v);
    }
}
}  // namespace

Tween FadeIn(UI_Base& screen, CanvasGroup& group, float animTime, std::function<void()> done) {
    SetOffsets(screen, {0, 0});
    screen.transform().SetAsLastSibling();
    group.SetAlpha(0);
    return Tweens::Fade(Ref<CanvasGroup>(&group), 1, animTime).OnComplete(std::move(done));
}

Tween FadeOut(UI_Base& screen, CanvasGroup& group, float animTime, Vector2 away,
              std::function<void()> hideFinsh, std::function<void()> animFinsh) {
    group.SetAlpha(1);
    Ref<UI_Base> self(&screen);
    return Tweens::Fade(Ref<CanvasGroup>(&group), 0, animTime)
        .OnComplete([self, away, hideFinsh = std::move(hideFinsh), animFinsh = std::move(animFinsh)] {
            if (!self) return;
            if (hideFinsh) hideFinsh();
            // hideFinsh may destroy the screen, so the reference is resolved again before the
            // move; animFinsh still runs in that case.
            if (UI_Base* s = self.TryGet()) SetOffsets(*s, away);
            if (animFinsh) animFinsh();
        });
}

}  // namespace screenfade
