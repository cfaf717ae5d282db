#pragma once
// Reclaim of particle effects: restart the effect, and once its duration has passed destroy it, or
// give it back to the object pool when it came from one.
#include <cstdint>
#include <string>

#include "render/ParticleSystem.h"
#include "scene/Behaviour.h"

/// Marks a scene object as belonging to a pool path.
class ObjectPoolObj : public platform::Behaviour {
public:
    /// The pool path the object goes back under; empty means it is not pooled.
    std::string PrefabsPath;

    /// PrefabsPath.
    void Fields(platform::FieldVisitor& v) override;
};

class EffectReclaim : public ObjectPoolObj {
public:
    /// Seconds until the effect is reclaimed: the particle system's duration, or 0.5 below 0.1.
    float duration = 0;
    /// Id of the reclaim timer (never used to cancel it).
    uint32_t timerId = 0;
    /// The effect being played: on this object or its first active descendant with one.
    platform::Ref<platform::ParticleSystem> particle;

    /// Restarts the effect and sets the reclaim timer; without a particle system it logs
    /// name + ": 缺少粒子组件" and does nothing else.
    void Start() override;
    /// PrefabsPath, duration, timerId, particle.
    void Fields(platform::FieldVisitor& v) override;

private:
    /// The timer's callback. Does nothing when this component is gone (its effect destroyed first).
    static void Reclaim(platform::Ref<EffectReclaim> self);
};
