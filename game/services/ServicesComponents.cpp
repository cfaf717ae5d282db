#include "services/ServicesComponents.h"

#include "scene/SceneObject.h"
#include "services/SDKMgr.h"

void RegisterServicesComponents() { platform::RegisterComponent<SDKMgr>(); }
