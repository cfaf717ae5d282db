/*
 * Registers itself with GameControll, then shifts its transform each frame of a run; at speed 5, a
 * 0.02 s frame moves it 0.1 units.
 */
#include "gameplay/Game_Move.h"

#include "gameplay/GameControll.h"
#include "scene/Time.h"

using namespace platform;

void Game_Move::Start() { GameControll::SetGame_Move(platform::Ref(this)); }

void Game_Move::Update() {
    if (!GameControll::GameRun()) return;
    transform().Translate(MoveDirection * MoveSpeed * Time::deltaTime(), Space::World);
}

void Game_Move::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("MoveSpeed", MoveSpeed);
    v("MoveDirection", MoveDirection);
}
