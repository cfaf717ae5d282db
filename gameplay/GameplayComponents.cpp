/*
 * Makes GameControll known to the platform as a component type.
 */
#include "gameplay/GameplayComponents.h"

#include "gameplay/GameControll.h"

void RegisterGameplayComponents() { platform::RegisterComponent<GameControll>(); }
