/*
 * Hands the pooling, effect and particle component classes to the platform's registry in one call,
 * for use before data files naming them load.
 */
#include "resources/ResourcesComponents.h"

#include "render/ParticleSystem.h"
#include "resources/EffectReclaim.h"
#include "resources/ObjectPool.h"
#include "scene/SceneObject.h"

void RegisterResourcesComponents() {
    platform::RegisterComponent<ObjectPool>();
    platform::RegisterComponent<ObjectPoolObj>();
    platform::RegisterComponent<EffectReclaim>();
    platform::RegisterComponent<platform::ParticleSystem>();
}
