#include "resources/ResourcesComponents.h"

#include "render/ParticleSystem.h"
#include "scene/SceneObject.h"
#include "resources/EffectReclaim.h"
#include "resources/ObjectPool.h"

void RegisterResourcesComponents() {
    platform::RegisterComponent<ObjectPool>();
    platform::RegisterComponent<ObjectPoolObj>();
    platform::RegisterComponent<EffectReclaim>();
    platform::RegisterComponent<platform::ParticleSystem>();
}
