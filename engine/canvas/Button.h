#pragma once
// A push button: a click (press and release on it with the left button, while interactable) runs
// its persistent calls, then the listeners of onClick.
#include "base/Event.h"
#include "canvas/Binding.h"
#include "canvas/Selectable.h"

namespace platform {

class Button : public Selectable, public IPointerClickHandler {
public:
    /// Listeners added in code, called after the persistent calls.
    Event<> onClick;
    /// Calls set in data ("onClickTargets", "onClickMethods", "onClickArgs").
    PersistentCalls onClickPersistent;

    /// What a click does, when the button is active and interactable.
    void Press();

    /// A left-button click presses the button.
    void OnPointerClick(PointerEventData& e) override;
    /// The Selectable fields and the persistent onClick calls.
    void Fields(FieldVisitor& v) override;
};

}  // namespace platform
