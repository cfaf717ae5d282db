/*
 * Checks the game hub's static state and how it is backed by the preference store, the audio
 * manager and the scene registry. Creating the hub component reads the saved vibration switch and
 * fills the clip cache, so tests that depend on either create it first. The coin test works on the
 * statics alone.
 */
#include <gtest/gtest.h>

#include "audio/AudioMa.h"
#include "base/Log.h"
#include "gameplay/GameControll.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "storage/GameDataMgr.h"
#include "support/Fresh.h"

using namespace platform;

namespace {

class GameControllTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::FreshApplication(); }
    void TearDown() override { Engine::Reset(); }
    static GameControll* CreateHub() {
        SceneObject* go = SceneObject::Create("GameControll");
        return go->AddComponent<GameControll>();
    }
};

TEST_F(GameControllTest, CreationReadsTheVibrationSwitchPreloadsClipsAndSurvivesLoads) {
    EXPECT_FALSE(GameControll::IsShock()) << "false until creation";
    GameControll* hub = CreateHub();
    EXPECT_TRUE(GameControll::IsShock()) << "a fresh store reads the switch as on";
    // Living in the scene that is kept across loads is what lets the hub outlast a level change.
    EXPECT_EQ(hub->gameObject().scene(), &SceneRegistry::DontDestroyScene());
    // The six clips are cached under their bare file names.
    const auto& cache = AudioMa::ClipCache();
    for (const char* name : {"卡片移出", "卡片回位", "按钮", "通关", "拼图连接正确", "卡通点击按钮"})
        EXPECT_TRUE(cache.count(name)) << name;
    // The exact size rules out extra clips and second entries under another form of a name.
    EXPECT_EQ(cache.size(), 6u);
}

TEST_F(GameControllTest, VibrationSwitchIsStoredAsBooleanTextAndReadAtTheNextStart) {
    CreateHub();
    GameControll::SetIsShock(false);
    EXPECT_EQ(Prefs::GetString("ShockBool"), "False");
    // A new application on the same store.
    GameControll::ResetStatics();
    // ResetStatics clears the values in memory, not the store, so the switch can only come back as
    // off by being read from there.
    CreateHub();
    EXPECT_FALSE(GameControll::IsShock());
}

TEST_F(GameControllTest, CoinsPickupAndScore) {
    EXPECT_EQ(GameControll::GetCoin(), 0);
    GameControll::SetGetCoin(25);
    EXPECT_EQ(Prefs::GetInt("Coin"), 25);
    EXPECT_EQ(GameControll::GetCoin(), 25);
    // Pickups add up: 3 and then 4 give 7.
    GameControll::SetPickupCoin(3);
    GameControll::SetPickupCoin(4);
    EXPECT_EQ(GameControll::PickupCoin(), 7);
}

TEST_F(GameControllTest, SoundSwitchGoesThroughTheAudioManager) {
    CreateHub();
    EXPECT_TRUE(GameControll::IsAudio());
    GameControll::SetIsAudio(false);
    // The default of -1 separates a stored 0 from a key that was never written.
    EXPECT_EQ(Prefs::GetInt("TesselAudio", -1), 0);
    EXPECT_FALSE(GameControll::IsAudio());
}

TEST_F(GameControllTest, SoundShortcutsPlayTheCachedClips) {
    CreateHub();
    LogCapture cap;
    GameControll::AudioButton();
    GameControll::AudioPass();
    EXPECT_EQ(cap.Count(LogLevel::Error), 0u);
    int playing = 0;
    // A pool entry may have no source, hence the test before isPlaying. Two different sounds must
    // occupy two entries.
    for (const auto& d : AudioMa::Pool())
        if (d.AS() && d.AS()->isPlaying()) ++playing;
    EXPECT_EQ(playing, 2);
}

TEST_F(GameControllTest, NextLevelLoadsGameAndLeavesTheRunStopped) {
    int loads = 0;
    // The builder counts its calls and leaves the scene empty.
    SceneRegistry::Register("Game", [&](Scene&) { ++loads; });
    CreateHub();
    GameControll::SetGameRun(true);
    GameControll::SetGameRun(false);
    GameControll::NextLevel();
    // The frame lets the requested load take place before it is checked.
    Engine::Frame(1.0 / 60);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(SceneRegistry::ActiveScene().name(), "Game");
    EXPECT_FALSE(GameControll::GameRun());
}

}  // namespace
