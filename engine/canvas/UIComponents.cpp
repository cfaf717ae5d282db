/*
 * Fills the component registry with the UI classes in one call, so the registry learns of them
 * from here and not from static initialisers in each class.
 */
#include "canvas/UIComponents.h"

#include "canvas/Button.h"
#include "canvas/Canvas.h"
#include "canvas/CanvasGroup.h"
#include "canvas/CanvasScaler.h"
#include "canvas/EventSystem.h"
#include "canvas/GridLayoutGroup.h"
#include "canvas/Image.h"
#include "canvas/Text.h"
#include "canvas/Toggle.h"
#include "scene/SceneObject.h"

namespace platform {

void RegisterUIComponents() {
    RegisterComponent<Canvas>();
    RegisterComponent<CanvasScaler>();
    RegisterComponent<CanvasGroup>();
    RegisterComponent<Image>();
    RegisterComponent<Text>();
    RegisterComponent<Button>();
    RegisterComponent<Toggle>();
    RegisterComponent<GridLayoutGroup>();
    // The alias points at the same type as the line above, so both names lead to one class.
    ComponentTypes::Alias("GridLayout", TypeOf<GridLayoutGroup>());
    RegisterComponent<EventSystem>();
}

}  // namespace platform
