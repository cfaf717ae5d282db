#include "resources/EffectReclaim.h"

#include "base/Log.h"
#include "resources/ObjectPool.h"
#include "scene/SceneObject.h"
#include "timing/TimerManager.h"

void ObjectPoolObj::Fields(platform::FieldVisitor& v) {
    platform::Behaviour::Fields(v);
    v("PrefabsPath", PrefabsPath);
}

void EffectReclaim::Fields(platform::FieldVisitor& v) {
    ObjectPoolObj::Fields(v);
    v("duration", duration);
    v("timerId", timerId);
    v("particle", particle);
}

void EffectReclaim::Start() {
    platform::ParticleSystem* ps = GetComponent<platform::ParticleSystem>();
    if (!ps) ps = GetComponentInChildren<platform::ParticleSystem>();
    particle = platform::Ref(ps);
    if (!ps) {
        platform::Log::Error(gameObject().name() + ": 缺少粒子组件");
        return;
    }
    ps->Stop();
    ps->Play();
    duration = ps->duration() < 0.1f ? 0.5f : ps->duration();
    platform::Ref<EffectReclaim> self(this);
    timerId = TimerManager::Ins().AddTimer(duration, [self] { Reclaim(self); });
}

void EffectReclaim::Reclaim(platform::Ref<EffectReclaim> self) {
    // The timer is never cancelled; an effect destroyed before it fires (with its scene, say)
    // leaves a handle that reads null here.
    EffectReclaim* e = self.TryGet();
    if (!e) return;
    platform::SceneObject& go = e->gameObject();
    if (e->PrefabsPath.empty()) {
        platform::Destroy(&go);
        return;
    }
    const std::string path = e->PrefabsPath;
    // Removed before the push, so a copy taken from the pool again gets a fresh EffectReclaim.
    platform::DestroyImmediate(e);
    ObjectPool::Push(path, &go);
}
