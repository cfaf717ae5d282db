#pragma once
// The base of interactive controls: the interactable flag, selection, and the colour tint of a
// target graphic that follows the pointer (normal, highlighted while hovered, pressed, selected,
// disabled). Tints are applied at once (no fading).
#include <nlohmann/json_fwd.hpp>

#include "canvas/EnumJson.h"
#include "canvas/EventInterfaces.h"
#include "canvas/Graphic.h"
#include "scene/Behaviour.h"

namespace platform {

enum class SelectionTransition { None, ColorTint };
PLATFORM_UI_ENUM_JSON(SelectionTransition, "selection transition", "None", "ColorTint")

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

/// The tint of each state, multiplied by `colorMultiplier`.
struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
    Color pressedColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1};
    Color selectedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
    Color disabledColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f};
    float colorMultiplier = 1;
    friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};
/// JSON object with the member names as keys; missing keys keep their defaults.
void to_json(nlohmann::json& j, const ColorBlock& c);
void from_json(const nlohmann::json& j, ColorBlock& c);

class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    /// The control's own flag (see IsInteractable for the effective one).
    bool interactable() const { return _interactable; }
    void SetInteractable(bool on);
    /// Interactable itself and not turned off by a canvas group above it.
    bool IsInteractable() const;
    SelectionTransition transition() const { return _transition; }
    void SetTransition(SelectionTransition t);
    /// The graphic that receives the tint (none: no tint).
    Ref<Graphic> targetGraphic() const { return _targetGraphic; }
    void SetTargetGraphic(Ref<Graphic> g);
    const ColorBlock& colors() const { return _colors; }
    void SetColors(const ColorBlock& c);

    /// The state the tint shows now.
    SelectionState currentSelectionState() const;
    /// Makes this control the event system's selected object.
    void Select();

    /// Pointer handlers keep the tint state; a left press on an interactable control selects it.
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;

    /// Applies the tint of the current state.
    void OnEnable() override;
    /// Forgets pointer and selection state (deselecting the control).
    void OnDisable() override;
    /// interactable, transition, targetGraphic, colors.
    void Fields(FieldVisitor& v) override;

protected:
    /// Re-applies the tint of the current state.
    void UpdateVisuals();
    bool isPointerInside() const { return _pointerInside; }
    bool isPointerDown() const { return _pointerDown; }

private:
    bool _interactable = true;
    SelectionTransition _transition = SelectionTransition::ColorTint;
    Ref<Graphic> _targetGraphic;
    ColorBlock _colors;
    bool _pointerInside = false;
    bool _pointerDown = false;
    bool _hasSelection = false;
};

}  // namespace platform
