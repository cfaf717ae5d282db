/*
 * Registers four component types in one call: three of the game's own and the platform's
 * ParticleSystem.
 */
#include "resources/ResourcesComponents.h"

#include "platform/ParticleSystem.h"
#include "platform/SceneObject.h"
#include "resources/EffectReclaim.h"
#include "resources/ObjectPool.h"

void RegisterResourcesComponents() {
    platform::RegisterComponent<ObjectPool>();
    platform::RegisterComponent<ObjectPoolObj>();
    platform::RegisterComponent<EffectReclaim>();
    platform::RegisterComponent<platform::ParticleSystem>();
}
