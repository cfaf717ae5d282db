#pragma once
// A companion of the fist's model: entry points for its animation events that replay the hit
// effect, move the model to a new spot in the swarm and fire the hit animation. Nothing per frame.
#include "animation/Animator.h"
#include "render/ParticleSystem.h"
#include "scene/Engine.h"

class Game_FistTest : public platform::Behaviour, public platform::AnimationEventTarget {
public:
    /// The hit effect (set in the editor).
    platform::Ref<platform::ParticleSystem> particle;

    /// Stops and restarts `particle`.
    void PlayEffect();
    /// Local position = (x, y, 0) with (x, y) from the swarm's GetReandomPos.
    void RandomPosition();
    /// End of the hit animation; nothing to do.
    void HitFinshe() {}

    /// Finds the animator of its own object.
    void Awake() override;
    /// Entry points: "PlayEffect", "RandomPosition", "HitFinshe", "Hit".
    bool OnAnimationEvent(const platform::AnimationEvent& e) override;
    /// particle.
    void Fields(platform::FieldVisitor& v) override;

private:
    /// Fires the animation trigger "hit".
    void Hit();

    platform::Ref<platform::Animator> _anim;
};
