/*
 * One-shot trigger: enemy-layer colliders leave it armed, while the first other one uses it up,
 * even if no steering is found to recover.
 */
#include "gameplay/Game_Recovery.h"

#include "base/Log.h"
#include "gameplay/Game_SliderMove.h"
#include "gameplay/GameplaySlots.h"
#include "physics/Collider.h"

using namespace platform;

void Game_Recovery::OnTriggerEnter(Collider& other) {
    if (isUsing) return;
    if (other.gameObject().layer() == Layers::NameToLayer("Enemy")) return;
    isUsing = true;
    Log::Info("关闭滑动");
    if (Game_SliderMove* steering = GameplaySlots::SliderMove("Game_Recovery")) steering->Recovery();
}
