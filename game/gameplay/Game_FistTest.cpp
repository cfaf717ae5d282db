/*
 * Answers animation events by name: OnAnimationEvent maps each name to one of the small methods
 * here. Each method checks for what it needs, the effect, the swarm or the animator, and does
 * nothing beyond reporting when that is absent.
 */
#include "gameplay/Game_FistTest.h"

#include "gameplay/Game_FistCreate.h"
#include "gameplay/GameplaySlots.h"

using namespace platform;

void Game_FistTest::Awake() { _anim = platform::Ref(GetComponent<Animator>()); }

void Game_FistTest::PlayEffect() {
    ParticleSystem* ps = particle.TryGet();
    if (!ps) {
        GameplaySlots::Missing("Game_FistTest.PlayEffect", "the particle system of " + name());
        return;
    }
    // Stopping first makes a hit that lands while the effect is still playing start it over.
    ps->Stop();
    ps->Play();
}

void Game_FistTest::RandomPosition() {
    Game_FistCreate* swarm = GameplaySlots::Swarm("Game_FistTest.RandomPosition");
    if (!swarm) return;
    const Vector2 p = swarm->GetReandomPos();
    // The spot is relative to this object's own parent, and z goes back to 0 on each move.
    transform().SetLocalPosition({p.x, p.y, 0});
}

void Game_FistTest::Hit() {
    Animator* anim = _anim.TryGet();
    if (!anim) {
        GameplaySlots::Missing("Game_FistTest.Hit", "the animator of " + name());
        return;
    }
    anim->SetTrigger("hit");
}

bool Game_FistTest::OnAnimationEvent(const AnimationEvent& e) {
    return CallEntryPoint<Game_FistTest>(*this, e,
                                         {{"PlayEffect", &Game_FistTest::PlayEffect},
                                          {"RandomPosition", &Game_FistTest::RandomPosition},
                                          {"HitFinshe", &Game_FistTest::HitFinshe},
                                          {"Hit", &Game_FistTest::Hit}});
}

void Game_FistTest::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("particle", particle);
}
