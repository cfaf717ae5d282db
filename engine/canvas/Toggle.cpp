/*
 * Keeps an on/off state and mirrors it as alpha 1 or 0 on the linked graphic. Setters and OnEnable
 * all end in PlayEffect, while only SetIsOn goes on to notify.
 */
#include "canvas/Toggle.h"

namespace platform {

void Toggle::SetIsOn(bool on) {
    if (on == _isOn) return;
    // Stored before anyone is called, so a handler that sets the same value again returns at the
    // check above instead of recursing.
    _isOn = on;
    PlayEffect();
    onValueChangedPersistent.Invoke(*this, "onValueChanged", on);
    onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    _isOn = on;
    PlayEffect();
}

void Toggle::SetGraphic(Ref<Graphic> g) {
    _graphic = g;
    PlayEffect();
}

void Toggle::PlayEffect() {
    if (Graphic* g = _graphic.TryGet()) {
        Color c = g->rendererColor();
        c.a = _isOn ? 1.0f : 0.0f;
        g->SetRendererColor(c);
    }
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!_isOn);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    PlayEffect();
}

void Toggle::Fields(FieldVisitor& v) {
    Selectable::Fields(v);
    v("isOn", _isOn);
    v("graphic", _graphic);
    onValueChangedPersistent.Fields(v, "onValueChanged");
}

}  // namespace platform
