// What a level sounds and feels like, followed through the run trace's "sound" lines and the haptics
// pulse count: every kind of run event plays its clip, the sound switch silences all of them, the
// vibration switch all pulses, and neither the sounds nor the visual effects change the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Autoplayer.h"
#include "audio/AudioMa.h"
#include "base/Trace.h"
#include "desktop/AudioDevice.h"
#include "device/Haptics.h"
#include "gameplay/Game_Feedback.h"
#include "gameplay/LevelManager.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/Screen.h"
#include "scene/Time.h"
#include "sound/AudioClip.h"
#include "storage/GameDataMgr.h"
#include "support/Fresh.h"

using namespace platform;
using fistwave::Autoplayer;
using fistwave::GatePolicy;

namespace {

struct Pulse {
    float time;
    int ms;
};

struct Level {
    bool finished = false;
    bool won = false;
    int marker = 0;
    std::vector<nlohmann::json> lines;  ///< the whole trace
    std::vector<Pulse> pulses;
    uint64_t pulseCount = 0;

    std::vector<nlohmann::json> Sounds() const {
        std::vector<nlohmann::json> out;
        for (const auto& j : lines)
            if (j["type"] == "sound") out.push_back(j);
        return out;
    }
    std::map<std::string, int> Counts() const {
        std::map<std::string, int> n;
        for (const auto& j : Sounds()) ++n[j["name"].get<std::string>()];
        return n;
    }
    /// The trace without its sound lines, one string per line.
    std::vector<std::string> WithoutSounds() const {
        std::vector<std::string> out;
        for (const auto& j : lines)
            if (j["type"] != "sound") out.push_back(j.dump());
        return out;
    }
};

struct Switches {
    bool sound = true;
    bool vibration = true;
};

/// Plays track 1 from the start-up scene to its end screen with the built-in player, tracing.
Level Play(GatePolicy policy, Switches on) {
    testsupport::FreshApplication();
    fistwave::RegisterGame();
    Screen::SetSize(1080, 1920);
    Random::InitState(77);
    LevelManager::Ins().SwitchLevel(0);
    Prefs::SetInt("TesselAudio", on.sound ? 1 : 0);
    GameDataMgr::SetBool("Shock", on.vibration);
    Level out;
    Haptics::SetSink([&out](int ms, float) { out.pulses.push_back({Time::time(), ms}); });
    const uint64_t pulsesBefore = Haptics::PulseCount();
    // One file per test and process: ctest runs tests side by side.
    const std::string path = ::testing::TempDir() + "sound_trace_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid()) + ".jsonl";
    EXPECT_TRUE(Trace::Open(path));
    SceneRegistry::LoadSceneNow("Startup");
    Autoplayer player(policy);
    for (long frame = 0; frame < 60 * 120 && player.Runs().empty(); ++frame) {
        player.BeforeFrame(frame);
        Engine::Frame(1.0 / 60);
    }
    // A second more: the end screen's sting and the confetti's frames.
    for (int i = 0; i < 60; ++i) Engine::Frame(1.0 / 60);
    Trace::Close();
    out.pulseCount = Haptics::PulseCount() - pulsesBefore;
    Haptics::SetSink({});
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.lines.push_back(nlohmann::json::parse(line));
    if (!player.Runs().empty()) {
        out.finished = true;
        out.won = player.Runs().front().won;
        out.marker = player.Runs().front().marker;
    }
    return out;
}

class SoundTrace : public ::testing::Test {
protected:
    void TearDown() override { Engine::Reset(); }
};

TEST_F(SoundTrace, AWonLevelPlaysEveryRunSoundInItsPlace) {
    const Level l = Play(GatePolicy::Better, {});
    ASSERT_TRUE(l.finished);
    ASSERT_TRUE(l.won);
    ASSERT_GE(l.marker, 2);
    std::map<std::string, int> n = l.Counts();
    EXPECT_GE(n["BGM_Menu"], 1);
    EXPECT_EQ(n["BGM_Run"], 1);
    EXPECT_GE(n[Game_Feedback::Sound_GatePlus], 1);
    EXPECT_GE(n[Game_Feedback::Sound_Hit], 3);
    EXPECT_GE(n[Game_Feedback::Sound_EnemyFall], 1);
    EXPECT_EQ(n[Game_Feedback::Sound_BossHit], 1);
    EXPECT_EQ(n[Game_Feedback::Sound_Win], 1);
    EXPECT_EQ(n[Game_Feedback::Sound_Fail], 0);

    // The run's order: menu music, run music, then the boss, each marker up to the one reached in
    // rising order, and the win last; no music after the win.
    std::vector<std::string> order;
    for (const auto& j : l.Sounds()) order.push_back(j["name"].get<std::string>());
    auto at = [&order](const std::string& name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    EXPECT_LT(at("BGM_Menu"), at("BGM_Run"));
    EXPECT_LT(at("BGM_Run"), at(Game_Feedback::Sound_GatePlus));
    long previous = at(Game_Feedback::Sound_BossHit);
    for (int m = 1; m <= l.marker; ++m) {
        const std::string clip = Game_Feedback::MarkerSound(m);
        EXPECT_EQ(n[clip], 1) << clip;
        EXPECT_GT(at(clip), previous) << clip;
        previous = at(clip);
    }
    for (int m = l.marker + 1; m <= Game_Feedback::kMarkerSounds; ++m)
        EXPECT_EQ(n[Game_Feedback::MarkerSound(m)], 0) << "marker " << m << " was not reached";
    EXPECT_GT(at(Game_Feedback::Sound_Win), previous);
    for (std::size_t i = std::size_t(at(Game_Feedback::Sound_Win)); i < order.size(); ++i)
        EXPECT_NE(order[i].rfind("BGM", 0), 0u) << order[i] << " after the win";

    // However many fists hit at once, at most three hit sounds overlap: within any stretch as
    // long as the clip, no more than three start.
    std::vector<double> hits;
    for (const auto& j : l.Sounds())
        if (j["name"] == Game_Feedback::Sound_Hit) hits.push_back(j["time"].get<double>());
    for (std::size_t i = Game_Feedback::kHitVoices; i < hits.size(); ++i)
        EXPECT_GE(hits[i] - hits[i - Game_Feedback::kHitVoices], 0.119) << "hit sound " << i;
}

TEST_F(SoundTrace, ALostLevelPlaysTheFailStingAndNoWin) {
    const Level l = Play(GatePolicy::Worse, {});
    ASSERT_TRUE(l.finished);
    ASSERT_FALSE(l.won);
    std::map<std::string, int> n = l.Counts();
    EXPECT_GE(n[Game_Feedback::Sound_GateMinus], 1);
    EXPECT_EQ(n[Game_Feedback::Sound_Fail], 1);
    EXPECT_EQ(n[Game_Feedback::Sound_Win], 0);
    EXPECT_EQ(n[Game_Feedback::Sound_BossHit], 0);
    EXPECT_EQ(n[Game_Feedback::MarkerSound(1)], 0);
    // The sting ends the run's music.
    const auto s = l.Sounds();
    const auto fail = std::find_if(s.begin(), s.end(), [](const auto& j) { return j["name"] == "SFX_Fail"; });
    for (auto it = fail; it != s.end(); ++it) EXPECT_NE((*it)["name"], "BGM_Run");
}

TEST_F(SoundTrace, TheSoundSwitchSilencesEveryClipAndTheRunStaysTheSame) {
    const Level on = Play(GatePolicy::Better, {true, true});
    const Level off = Play(GatePolicy::Better, {false, true});
    ASSERT_TRUE(on.finished);
    ASSERT_TRUE(off.finished);
    EXPECT_GT(on.Sounds().size(), 20u);
    EXPECT_EQ(off.Sounds().size(), 0u);
    EXPECT_EQ(on.WithoutSounds(), off.WithoutSounds()) << "sounds must not change the run";
}

TEST_F(SoundTrace, TheVibrationSwitchGivesRateLimitedPulsesOnHitsAndTheWinOrNone) {
    const Level on = Play(GatePolicy::Better, {true, true});
    ASSERT_TRUE(on.won);
    ASSERT_GE(on.pulses.size(), 3u);
    EXPECT_EQ(on.pulseCount, on.pulses.size());
    // Hit pulses at least 0.1 s apart; the last pulse is the win's, the longest.
    for (std::size_t i = 1; i + 1 < on.pulses.size(); ++i) {
        EXPECT_EQ(on.pulses[i].ms, Game_Feedback::kHitPulseMs);
        EXPECT_GE(on.pulses[i].time - on.pulses[i - 1].time, Game_Feedback::kPulseGap - 1e-4f)
            << "pulse " << i;
    }
    EXPECT_EQ(on.pulses.back().ms, Game_Feedback::kWinPulseMs);

    const Level off = Play(GatePolicy::Better, {true, false});
    ASSERT_TRUE(off.won);
    EXPECT_EQ(off.pulseCount, 0u);
    EXPECT_TRUE(off.pulses.empty());
    EXPECT_EQ(on.WithoutSounds(), off.WithoutSounds()) << "vibration must not change the run";
}

/// The peak of the device's mix over 30 frames in which `hitsPerFrame` fists hit an enemy each
/// frame, over the run's music.
float PeakOfHits(int hitsPerFrame, bool limited) {
    testsupport::FreshApplication();
    fistwave::RegisterGame();
    RegisterAudioClipLoader();
    frontend::AudioDevice mixer(44100, 2);
    AudioOutput::Install(&mixer);
    AudioMa::Init(nullptr);
    Game_Feedback::Preload();
    if (!limited) AudioMa::SetVoiceLimit(Game_Feedback::Sound_Hit, 0);
    AudioMa::PlayBGM("Audio/" + Game_Feedback::Music_Run);
    SceneObject* enemy = SceneObject::Create("Enemy");
    std::vector<float> out(735 * 2);
    float peak = 0;
    for (int frame = 0; frame < 30; ++frame) {
        for (int i = 0; i < hitsPerFrame; ++i) Game_Feedback::EnemyHit(enemy->transform(), {0, 0, -1}, false);
        if (limited) {
            EXPECT_LE(AudioMa::PlayingVoices(Game_Feedback::Sound_Hit), Game_Feedback::kHitVoices);
        }
        mixer.Mix(out.data(), 735);  // 1/60 s at 44.1 kHz
        for (float v : out) peak = std::max(peak, std::abs(v));
        Engine::Frame(1.0 / 60);
    }
    AudioOutput::Install(nullptr);
    Engine::Reset();
    return peak;
}

TEST(RunSounds, TwoHundredFistsHittingAtOnceOverTheMusicStayBelowFullScale) {
    const float peak = PeakOfHits(200, true);
    std::printf("peak of the mix, 200 hits a frame over the run music: %.3f\n", peak);
    EXPECT_LT(peak, 1.0f) << "the mix clipped";
    EXPECT_GT(peak, 0.3f) << "the hits are heard";
    // Without the limit the same swarm drives the mix far past full scale (clamped to 1).
    EXPECT_EQ(PeakOfHits(200, false), 1.0f);
}

}  // namespace
