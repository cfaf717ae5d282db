/*
 * Runs the button's action for a left click or a direct Press: data-wired calls first, then code
 * listeners, provided it is active and interactable.
 */
#include "canvas/Button.h"

namespace platform {

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClickPersistent.Invoke(*this, "onClick");
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Press();
}

void Button::Fields(FieldVisitor& v) {
    Selectable::Fields(v);
    onClickPersistent.Fields(v, "onClick");
}

}  // namespace platform
