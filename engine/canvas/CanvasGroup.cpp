/*
 * Answers how the groups on an object and its parents combine, for opacity, hit-testing and
 * interaction. The three queries share one upward walk and differ only in the callback, which can
 * end the walk early.
 */
#include "canvas/CanvasGroup.h"

#include "math/Mathf.h"
#include "scene/SceneObject.h"
#include "tween/Tween.h"

namespace platform {

void CanvasGroup::SetAlpha(float a) { _alpha = Mathf::Clamp01(a); }

namespace {
/// Calls `fn` for each enabled group from `t` upwards, stopping after one that ignores parents or
/// when `fn` returns false.
template <class F>
void ForEachGroup(const Transform& t, F&& fn) {
    for (const Transform* p = &t; p; p = p->parent()) {
        bool stop = false;
        for (auto& c : p->gameObject().Components()) {
            auto* g = dynamic_cast<CanvasGroup*>(c);
            if (!g || g->IsDestroyed() || !g->enabled()) continue;
            if (!fn(*g)) return;
            // Stopping waits until the whole object is scanned, so other groups beside the
            // ignoring one still count.
            if (g->ignoreParentGroups()) stop = true;
        }
        if (stop) return;
    }
}
}  // namespace

float CanvasGroup::InheritedAlpha(const Transform& t) {
    float a = 1;
    ForEachGroup(t, [&](const CanvasGroup& g) {
        // Two nested groups at 0.5 give 0.25.
        a *= g.alpha();
        return true;
    });
    return a;
}

bool CanvasGroup::BlocksRaycasts(const Transform& t) {
    bool blocks = true;
    ForEachGroup(t, [&](const CanvasGroup& g) {
        if (!g.blocksRaycasts()) blocks = false;
        // One refusing group settles the answer, so returning false ends the walk there.
        return blocks;
    });
    return blocks;
}

bool CanvasGroup::AllowsInteraction(const Transform& t) {
    bool allow = true;
    ForEachGroup(t, [&](const CanvasGroup& g) {
        if (!g.interactable()) allow = false;
        return allow;
    });
    return allow;
}

void CanvasGroup::Fields(FieldVisitor& v) {
    // Bound straight to the member, bypassing SetAlpha; alpha() clamps again on reading for this
    // reason.
    v("alpha", _alpha);
    v("interactable", _interactable);
    v("blocksRaycasts", _blocksRaycasts);
    v("ignoreParentGroups", _ignoreParentGroups);
}

Tween Tweens::Fade(Ref<CanvasGroup> g, float to, float duration) {
    return To([g] { return g->alpha(); }, [g](float a) { g->SetAlpha(a); }, to, duration, g);
}

}  // namespace platform
