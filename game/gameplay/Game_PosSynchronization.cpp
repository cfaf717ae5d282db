/*
 * Pushes this object's world position onto Target in each Update; rotation and scale are left
 * alone, and without a Target nothing moves.
 */
#include "gameplay/Game_PosSynchronization.h"

#include "gameplay/GameplaySlots.h"

using namespace platform;

void Game_PosSynchronization::Start() {
    if (!Target) GameplaySlots::Missing("Game_PosSynchronization on " + name(), "Target");
}

void Game_PosSynchronization::Update() {
    if (Transform* t = Target.TryGet()) t->SetPosition(transform().position());
}

void Game_PosSynchronization::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("Target", Target);
}
