/*
 * Makes the screen behaviours known by type to the component registry, before scene or template
 * data naming them is read.
 */
#include "ui/UiFrameworkComponents.h"

#include "scene/SceneObject.h"
#include "ui/EventTriggerListener.h"
#include "ui/UIManager.h"
#include "ui/Util.h"

void RegisterUiFrameworkComponents() {
    platform::RegisterComponent<UIManager>();
    platform::RegisterComponent<EventTriggerListener>();
    platform::RegisterComponent<ScrollAutoScle>();
    platform::RegisterComponent<AutoResize>();
}
