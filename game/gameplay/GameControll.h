#pragma once
// The hub of a run. A behaviour whose state is all static: whether a run is in progress, the
// components of the current scene that registered themselves (swarm, forward mover, steering,
// HUD), the vibration switch, the coin balance, and one-line sound shortcuts. A slot keeps naming
// the previous scene's component until the new one registers, so users test it first.
#include <string>

#include "scene/Engine.h"

class Game_SliderMove;
class Game_Move;
class Game_FistCreate;
class UI_Game;

class GameControll : public platform::Behaviour {
public:
    static inline const std::string Audio_CradMove = "Audio/卡片移出";
    static inline const std::string Audio_CradMoveBack = "Audio/卡片回位";
    static inline const std::string Audio_Button = "Audio/按钮";
    static inline const std::string Audio_Pass = "Audio/通关";
    static inline const std::string Audio_Open = "Audio/卡通点击按钮";
    static inline const std::string Audio_PictureCon = "Audio/拼图连接正确";

    /// The swarm (written by the swarm at its creation, read by gates, enemies, boss, markers).
    static inline platform::Ref<::Game_FistCreate> Game_FistCreate;

    /// The registered sideways steering.
    static platform::Ref<::Game_SliderMove> Game_SliderMove() { return _gameSliderMove; }
    static void SetGame_SliderMove(platform::Ref<::Game_SliderMove> v) { _gameSliderMove = v; }
    /// The registered HUD (may name a destroyed HUD of the previous scene: test it first).
    static platform::Ref<::UI_Game> UI_Game() { return _uiGame; }
    static void SetUI_Game(platform::Ref<::UI_Game> v) { _uiGame = v; }
    /// The registered forward mover.
    static platform::Ref<::Game_Move> Game_Move() { return _gameMove; }
    static void SetGame_Move(platform::Ref<::Game_Move> v) { _gameMove = v; }

    /// The sound switch of the audio manager (stored there).
    static bool IsAudio();
    static void SetIsAudio(bool on);
    /// The vibration switch; setting it stores it under "Shock".
    static bool IsShock() { return _isShock; }
    static void SetIsShock(bool on);
    /// The stored coin balance ("Coin", 0 when missing).
    static int GetCoin();
    static void SetGetCoin(int coins);
    /// Coins picked up, in memory only; assigning adds.
    static int PickupCoin() { return _pickupCoin; }
    static void SetPickupCoin(int add) { _pickupCoin += add; }
    /// A run is in progress: the swarm moves and can be steered.
    static bool GameRun() { return _gameRun; }
    static void SetGameRun(bool on) { _gameRun = on; }
    static int Score() { return _score; }
    static void SetScore(int v) { _score = v; }

    /// Loads the scene "Game", replacing the current one.
    static void NextLevel();
    static void AudioOpen();
    static void AudioCradMove();
    static void AudioCradMoveBack();
    static void AudioButton();
    static void AudioConnect();
    static void AudioPass();

    /// Reads the vibration switch, preloads the six clips and the run's sounds (Game_Feedback, which
    /// it puts beside itself), and survives scene loads.
    void Awake() override;

    /// Back to the values at application start (tests).
    static void ResetStatics();

private:
    static inline platform::Ref<::Game_SliderMove> _gameSliderMove;
    static inline platform::Ref<::UI_Game> _uiGame;
    static inline bool _isShock = false;
    static inline int _pickupCoin = 0;
    static inline bool _gameRun = false;
    static inline int _score = 0;
    static inline platform::Ref<::Game_Move> _gameMove;
};
