#pragma once
// Alpha and interaction settings for a subtree of UI elements.
//
// Alpha multiplies down the hierarchy: an element is drawn with the product of the alphas of the
// enabled groups on its object and its parents, up to and including the first group that ignores
// parent groups. Alpha does not affect hit-testing: a fully transparent group still catches
// pointers unless `blocksRaycasts` is false on it or on a group above it (within the same reach).
// `interactable` false on any such group makes the controls below it non-interactable.
#include "scene/Behaviour.h"

namespace platform {

class CanvasGroup : public Behaviour {
public:
    /// Opacity 0..1 (values outside are clamped).
    float alpha() const { return _alpha < 0 ? 0.0f : _alpha > 1 ? 1.0f : _alpha; }
    void SetAlpha(float a);
    /// False: controls below are not interactable.
    bool interactable() const { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    /// False: graphics below this group are skipped by hit-testing.
    bool blocksRaycasts() const { return _blocksRaycasts; }
    void SetBlocksRaycasts(bool on) { _blocksRaycasts = on; }
    /// True: groups above this one have no effect on its subtree.
    bool ignoreParentGroups() const { return _ignoreParentGroups; }
    void SetIgnoreParentGroups(bool on) { _ignoreParentGroups = on; }

    /// Product of the enabled groups' alphas for `t`'s object (1 with no group).
    static float InheritedAlpha(const Transform& t);
    /// False when an enabled group on `t`'s object or above (within reach) has blocksRaycasts false.
    static bool BlocksRaycasts(const Transform& t);
    /// False when an enabled group on `t`'s object or above (within reach) is not interactable.
    static bool AllowsInteraction(const Transform& t);

    /// alpha, interactable, blocksRaycasts, ignoreParentGroups.
    void Fields(FieldVisitor& v) override;

private:
    float _alpha = 1;
    bool _interactable = true;
    bool _blocksRaycasts = true;
    bool _ignoreParentGroups = false;
};

}  // namespace platform
