#pragma once
// An on/off switch: a click flips it. Changing the state shows or hides its graphic (the
// checkmark, through its renderer alpha) and, unless set without notice, runs the persistent calls
// and then the listeners of onValueChanged with the new state.
#include "base/Event.h"
#include "canvas/Binding.h"
#include "canvas/Selectable.h"

namespace platform {

class Toggle : public Selectable, public IPointerClickHandler {
public:
    /// Listeners added in code, called with the new state after the persistent calls.
    Event<bool> onValueChanged;
    /// Calls set in data ("onValueChangedTargets", ...); bool entry points get the new state.
    PersistentCalls onValueChangedPersistent;

    bool isOn() const { return _isOn; }
    /// Sets the state; when it changes, updates the graphic and notifies.
    void SetIsOn(bool on);
    /// Sets the state and updates the graphic without notifying anyone.
    void SetIsOnWithoutNotify(bool on);
    /// The graphic shown while on.
    Ref<Graphic> graphic() const { return _graphic; }
    void SetGraphic(Ref<Graphic> g);

    /// A left-button click flips the state (when interactable).
    void OnPointerClick(PointerEventData& e) override;
    /// Shows the graphic as the state says.
    void OnEnable() override;
    /// The Selectable fields, isOn, graphic and the persistent onValueChanged calls.
    void Fields(FieldVisitor& v) override;

private:
    void PlayEffect();
    bool _isOn = true;
    Ref<Graphic> _graphic;
};

}  // namespace platform
