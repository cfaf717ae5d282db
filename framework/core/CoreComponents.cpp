/*
 * Fills the platform's component registry with one explicit call per behaviour type.
 */
#include "core/CoreComponents.h"

#include "core/FPS.h"
#include "core/MonoAutoQuote.h"
#include "scene/SceneObject.h"

void RegisterCoreComponents() {
    platform::RegisterComponent<FPS>();
    platform::RegisterComponent<MonoAutoQuote>();
}
