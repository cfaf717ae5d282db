/*
 * Registers the UI component types with the platform's component registry in one call, and gives
 * the grid layout a second name.
 */
#include "platform/ui/UIComponents.h"

#include "platform/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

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
    // Adds a name, not another component type: "GridLayout" and GridLayoutGroup lead to the same
    // type.
    ComponentTypes::Alias("GridLayout", TypeOf<GridLayoutGroup>());
    RegisterComponent<EventSystem>();
}

}  // namespace platform
