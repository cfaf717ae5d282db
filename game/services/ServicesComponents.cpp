/*
 * Makes both start-up components known to the platform, for scenes to use.
 */
#include "services/ServicesComponents.h"

#include "scene/SceneObject.h"
#include "services/SDKMgr.h"
#include "services/StartupProgress.h"

void RegisterServicesComponents() {
    platform::RegisterComponent<SDKMgr>();
    platform::RegisterComponent<StartupProgress>();
}
