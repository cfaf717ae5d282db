/*
 * Looks each component up anew through the static references of GameControll and UIManager, and
 * keeps no pointer between calls. TryGet turns an absent component into nullptr, which the lookups
 * taking a caller's name report through Missing.
 */
#include "gameplay/GameplaySlots.h"

#include <string>

#include "base/Log.h"
#include "gameplay/GameControll.h"
#include "gameplay/Game_FistCreate.h"
#include "gameplay/Game_Move.h"
#include "gameplay/Game_SliderMove.h"
#include "screens/UI_Game.h"

// For example, "LoadMap.Start" and "SDKMgr" give "LoadMap.Start: SDKMgr is missing".
void GameplaySlots::Missing(std::string_view who, std::string_view what) {
    platform::Log::Error(std::string(who) + ": " + std::string(what) + " is missing");
}

Game_FistCreate* GameplaySlots::Swarm(std::string_view who) {
    if (Game_FistCreate* s = GameControll::Game_FistCreate.TryGet()) return s;
    Missing(who, "GameControll.Game_FistCreate");
    return nullptr;
}

Game_Move* GameplaySlots::Move(std::string_view who) {
    if (Game_Move* m = GameControll::Game_Move().TryGet()) return m;
    Missing(who, "GameControll.Game_Move");
    return nullptr;
}

Game_SliderMove* GameplaySlots::SliderMove(std::string_view who) {
    if (Game_SliderMove* m = GameControll::Game_SliderMove().TryGet()) return m;
    Missing(who, "GameControll.Game_SliderMove");
    return nullptr;
}

// Takes no caller name because nothing is logged; callers test the pointer, as Game_SliderMove
// does each frame before moving the badge.
UI_Game* GameplaySlots::Hud() { return GameControll::UI_Game().TryGet(); }

UIManager* GameplaySlots::Screens(std::string_view who) {
    if (UIManager* ui = UIManager::Ins().TryGet()) return ui;
    Missing(who, "UIManager");
    return nullptr;
}
