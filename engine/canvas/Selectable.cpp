/*
 * Keeps three flags, pointer inside, pointer down and selected, and derives the control's state
 * from them on request. Each event handler or setter changes its value first and then calls
 * UpdateVisuals, which looks up the state and pushes the matching tint to the target graphic.
 * Selection itself belongs to the event system: Select only asks for it, and _hasSelection changes
 * in OnSelect and OnDeselect, or is dropped in OnDisable.
 */
#include "canvas/Selectable.h"

#include "math/MathJson.h"

#include "canvas/CanvasGroup.h"
#include "canvas/EventSystem.h"

namespace platform {

void to_json(nlohmann::json& j, const ColorBlock& c) {
    j = nlohmann::json{{"normalColor", c.normalColor},     {"highlightedColor", c.highlightedColor},
                       {"pressedColor", c.pressedColor},   {"selectedColor", c.selectedColor},
                       {"disabledColor", c.disabledColor}, {"colorMultiplier", c.colorMultiplier}};
}

void from_json(const nlohmann::json& j, ColorBlock& c) {
    if (!j.is_object()) throw std::invalid_argument("a colour block is an object");
    // Filled as a local and assigned last, so a bad value throws without changing the target, and
    // missing keys take the defaults rather than the target's current colours.
    ColorBlock out;
    if (auto it = j.find("normalColor"); it != j.end()) it->get_to(out.normalColor);
    if (auto it = j.find("highlightedColor"); it != j.end()) it->get_to(out.highlightedColor);
    if (auto it = j.find("pressedColor"); it != j.end()) it->get_to(out.pressedColor);
    if (auto it = j.find("selectedColor"); it != j.end()) it->get_to(out.selectedColor);
    if (auto it = j.find("disabledColor"); it != j.end()) it->get_to(out.disabledColor);
    if (auto it = j.find("colorMultiplier"); it != j.end()) it->get_to(out.colorMultiplier);
    c = out;
}

void Selectable::SetInteractable(bool on) {
    _interactable = on;
    UpdateVisuals();
}

bool Selectable::IsInteractable() const {
    return _interactable && CanvasGroup::AllowsInteraction(transform());
}

void Selectable::SetTransition(SelectionTransition t) {
    _transition = t;
    UpdateVisuals();
}

void Selectable::SetTargetGraphic(Ref<Graphic> g) {
    _targetGraphic = g;
    UpdateVisuals();
}

void Selectable::SetColors(const ColorBlock& c) {
    _colors = c;
    UpdateVisuals();
}

SelectionState Selectable::currentSelectionState() const {
    // The order of these tests is the priority. Pressed needs the pointer inside as well, so
    // dragging off a held control drops the pressed look and dragging back restores it. Selected
    // comes before Highlighted, so hovering does not change the tint of a selected control.
    if (!IsInteractable()) return SelectionState::Disabled;
    if (_pointerDown && _pointerInside) return SelectionState::Pressed;
    if (_hasSelection) return SelectionState::Selected;
    if (_pointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::UpdateVisuals() {
    if (_transition != SelectionTransition::ColorTint) return;
    Graphic* g = _targetGraphic.TryGet();
    if (!g) return;
    Color c = _colors.normalColor;
    switch (currentSelectionState()) {
        case SelectionState::Highlighted:
            c = _colors.highlightedColor;
            break;
        case SelectionState::Pressed:
            c = _colors.pressedColor;
            break;
        case SelectionState::Selected:
            c = _colors.selectedColor;
            break;
        case SelectionState::Disabled:
            c = _colors.disabledColor;
            break;
        case SelectionState::Normal:
            break;
    }
    const float m = _colors.colorMultiplier;
    // The multiplier scales alpha too. The tint goes to the renderer colour, not the graphic's own
    // colour, so a state change needs no mesh rebuild.
    g->SetRendererColor({c.r * m, c.g * m, c.b * m, c.a * m});
}

void Selectable::Select() {
    // Does nothing when there is no current event system.
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(&gameObject());
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    if (IsInteractable()) Select();
    // Recorded even when the control is not interactable, so one that becomes interactable during
    // a held press can show Pressed.
    _pointerDown = true;
    UpdateVisuals();
}

void Selectable::OnPointerUp(PointerEventData& e) {
    // Releasing another button must not end a left press.
    if (e.button != InputButton::Left) return;
    _pointerDown = false;
    UpdateVisuals();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    _pointerInside = true;
    UpdateVisuals();
}

void Selectable::OnPointerExit(PointerEventData&) {
    _pointerInside = false;
    UpdateVisuals();
}

void Selectable::OnSelect(BaseEventData&) {
    _hasSelection = true;
    UpdateVisuals();
}

void Selectable::OnDeselect(BaseEventData&) {
    _hasSelection = false;
    UpdateVisuals();
}

void Selectable::OnEnable() { UpdateVisuals(); }

void Selectable::OnDisable() {
    // Reset here because a later enable must not start from a stale hover or press.
    _pointerInside = _pointerDown = _hasSelection = false;
    // The selection is cleared only if this object still holds it, so another control's selection
    // survives.
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == &gameObject())
        es->SetSelectedGameObject(nullptr);
    UpdateVisuals();
}

void Selectable::Fields(FieldVisitor& v) {
    v("interactable", _interactable);
    v("transition", _transition);
    v("targetGraphic", _targetGraphic);
    v("colors", _colors);
}

}  // namespace platform
