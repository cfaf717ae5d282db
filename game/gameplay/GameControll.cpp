/*
 * Forwards sound, coin and scene requests to their managers and sets up the object that survives
 * scene loads. Awake reads the vibration switch from storage, while the coin balance is read from
 * the preferences at each call, with no copy kept here. The statics outlive a scene, so a reset
 * hook puts them back.
 */
#include "gameplay/GameControll.h"

#include "audio/AudioMa.h"
#include "base/StaticReset.h"
#include "gameplay/Game_Feedback.h"
#include "prefs/Prefs.h"
#include "scene/Scene.h"
#include "storage/GameDataMgr.h"

namespace {
platform::ResetHook g_reset([] { GameControll::ResetStatics(); });
}

bool GameControll::IsAudio() { return AudioMa::IsAudio(); }
void GameControll::SetIsAudio(bool on) { AudioMa::SetIsAudio(on); }

void GameControll::SetIsShock(bool on) {
    _isShock = on;
    GameDataMgr::SetBool("Shock", on);
}

int GameControll::GetCoin() { return platform::Prefs::GetInt("Coin", 0); }
void GameControll::SetGetCoin(int coins) { platform::Prefs::SetInt("Coin", coins); }

void GameControll::NextLevel() { platform::SceneRegistry::LoadScene("Game"); }

// Plays by bare clip name; the list given to Init in Awake holds the same names under "Audio/".
void GameControll::AudioOpen() { AudioMa::PlayAudio("卡通点击按钮", false, 0); }
void GameControll::AudioCradMove() { AudioMa::PlayAudio("卡片移出", false, 0); }
void GameControll::AudioCradMoveBack() { AudioMa::PlayAudio("卡片回位", false, 0); }
void GameControll::AudioButton() { AudioMa::PlayAudio("按钮", false, 0); }
void GameControll::AudioConnect() { AudioMa::PlayAudio("拼图连接正确", false, 0); }
void GameControll::AudioPass() { AudioMa::PlayAudio("通关", false, 0); }

void GameControll::Awake() {
    _isShock = GameDataMgr::GetBool("Shock", true);
    std::vector<std::string> clips{Audio_CradMove, Audio_CradMoveBack, Audio_Button,
                                   Audio_Pass,     Audio_PictureCon,   Audio_Open};
    AudioMa::Init(&clips);
    Game_Feedback::Preload();
    // Added only when missing, so an object that already carries one does not get a second.
    if (!GetComponent<Game_Feedback>()) gameObject().AddComponent<Game_Feedback>();
    platform::DontDestroyOnLoad(&gameObject());
}

void GameControll::ResetStatics() {
    Game_FistCreate = nullptr;
    _gameSliderMove = nullptr;
    _uiGame = nullptr;
    _isShock = false;
    // Assigned directly, because SetPickupCoin would add 0 and keep the old count.
    _pickupCoin = 0;
    _gameRun = false;
    _score = 0;
    _gameMove = nullptr;
}
