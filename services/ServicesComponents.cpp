/*
 * Registers SDKMgr as a component type with the platform's registry.
 */
#include "services/ServicesComponents.h"

#include "platform/SceneObject.h"
#include "services/SDKMgr.h"

void RegisterServicesComponents() { platform::RegisterComponent<SDKMgr>(); }
