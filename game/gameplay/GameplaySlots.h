#pragma once
// How the gameplay behaviours reach the hub's registered components and the screen manager. Each
// lookup returns the live component, or nullptr after one error line naming the caller and what is
// missing, so a scene without that component costs a logged line instead of a missing-reference
// exception halfway through a callback.
#include <string_view>

#include "screens/UI_Game.h"
#include "ui/UIManager.h"

class Game_FistCreate;
class Game_Move;
class Game_SliderMove;

class GameplaySlots {
public:
    /// The registered swarm, or nullptr after an error line naming `who`.
    static Game_FistCreate* Swarm(std::string_view who);
    /// The registered forward mover, or nullptr after an error line naming `who`.
    static Game_Move* Move(std::string_view who);
    /// The registered steering, or nullptr after an error line naming `who`.
    static Game_SliderMove* SliderMove(std::string_view who);
    /// The registered HUD while it lives; nullptr without a line (no HUD is a normal state).
    static UI_Game* Hud();
    /// The scene's screen manager, or nullptr after an error line naming `who`.
    static UIManager* Screens(std::string_view who);

    /// Hides the HUD and opens the end screen T (the close of a run); only logs without a manager.
    template <class T>
    static void HideHudAndOpen(std::string_view who) {
        UIManager* ui = Screens(who);
        if (!ui) return;
        ui->HideUI<UI_Game>(nullptr);
        ui->LoadUIAsy<T>(UIParams{});
    }

    /// Writes "<who>: <what> is missing" to the error log.
    static void Missing(std::string_view who, std::string_view what);
};
