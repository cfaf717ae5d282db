// The audio manager's additions for a noisy run: voice limits, the "sound" trace line of every clip
// that actually starts, and the music source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio/AudioMa.h"
#include "base/Trace.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "support/Fresh.h"

using namespace platform;

namespace {

const std::vector<std::string> kClips{"Audio/按钮", "Audio/通关", "Audio/SFX_Hit", "Audio/BGM_Menu",
                                      "Audio/BGM_Run"};

class AudioMaVoices : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::FreshApplication();
        // One file per test and process: ctest runs tests side by side.
        _trace = ::testing::TempDir() + "audio_voices_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                 std::to_string(getpid()) + ".jsonl";
        ASSERT_TRUE(Trace::Open(_trace));
        AudioMa::Init(&kClips);
    }
    void TearDown() override {
        Trace::Close();
        Engine::Reset();
    }
    /// The names of the "sound" lines written so far, in order.
    std::vector<std::string> Sounds() const {
        std::ifstream in(_trace);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (j["type"] == "sound") out.push_back(j["name"].get<std::string>());
        }
        return out;
    }
    static long Count(const std::vector<std::string>& v, const std::string& name) {
        return std::count(v.begin(), v.end(), name);
    }
    std::string _trace;
};

TEST_F(AudioMaVoices, APerClipLimitDropsStartsBeyondItUntilAVoiceEnds) {
    AudioMa::SetVoiceLimit("SFX_Hit", 3);
    // A whole swarm hitting in one frame: only three voices, and the other clips are not held back.
    for (int i = 0; i < 200; ++i) AudioMa::PlayAudio("SFX_Hit", false, 0);
    AudioMa::PlayAudio("按钮", false, 0);
    EXPECT_EQ(AudioMa::PlayingVoices("SFX_Hit"), 3);
    EXPECT_EQ(AudioMa::PlayingVoices("按钮"), 1);
    EXPECT_EQ(AudioMa::Pool().size(), 15u) << "dropped starts take no source";
    std::vector<std::string> s = Sounds();
    EXPECT_EQ(Count(s, "SFX_Hit"), 3);
    EXPECT_EQ(Count(s, "按钮"), 1);

    // Once the short clip has ended the next hits sound again.
    for (int i = 0; i < 20; ++i) Engine::Frame(1.0 / 60);
    EXPECT_EQ(AudioMa::PlayingVoices("SFX_Hit"), 0);
    for (int i = 0; i < 5; ++i) AudioMa::PlayAudio("SFX_Hit", false, 0);
    EXPECT_EQ(Count(Sounds(), "SFX_Hit"), 6);

    // Removing the limit: every start sounds (the pool grows as before).
    AudioMa::SetVoiceLimit("SFX_Hit", 0);
    for (int i = 0; i < 20; ++i) AudioMa::PlayAudio("SFX_Hit", false, 0);
    EXPECT_EQ(AudioMa::PlayingVoices("SFX_Hit"), 23);
}

TEST_F(AudioMaVoices, AnOverallLimitCountsEveryClip) {
    AudioMa::maxVoices = 4;
    for (int i = 0; i < 3; ++i) AudioMa::PlayAudio("通关", false, 0);
    for (int i = 0; i < 3; ++i) AudioMa::Play(AudioMa::ClipCache().at("按钮"), false, 0);
    EXPECT_EQ(AudioMa::PlayingVoices(), 4);
    EXPECT_EQ(AudioMa::PlayingVoices("通关"), 3);
    EXPECT_EQ(AudioMa::PlayingVoices("按钮"), 1);
    EXPECT_EQ(Sounds().size(), 4u);
}

TEST_F(AudioMaVoices, OnlyClipsThatStartWriteASoundLine) {
    AudioMa::PlayAudio("按钮", false, 0);
    AudioMa::PlayAudio("Audio/通关", false, 0.5f);  // delayed: its line comes when it starts
    EXPECT_EQ(Sounds(), std::vector<std::string>{"按钮"});
    for (int i = 0; i < 8; ++i) Engine::Frame(0.1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"按钮", "通关"}));

    // Silenced by the switch: nothing starts, so no line, also after the delayed start's frame.
    AudioMa::SetIsAudio(false);
    AudioMa::PlayAudio("按钮", false, 0);
    AudioMa::PlayAudio("按钮", false, 0.2f);
    AudioMa::PlayBGM("BGM_Menu");
    for (int i = 0; i < 5; ++i) Engine::Frame(0.1);
    EXPECT_EQ(Sounds().size(), 2u);
    // A missing clip writes its error line, not a sound line.
    AudioMa::SetIsAudio(true);  // starts the music that was asked for: one line
    AudioMa::PlayAudio("Audio/NoSuchClip", false, 0);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"按钮", "通关", "BGM_Menu"}));
}

TEST_F(AudioMaVoices, TheMusicLoopsOnItsOwnSourceAndFollowsTheSwitches) {
    AudioMa::PlayBGM("BGM_Menu");
    Ref<AudioSource> bgm = AudioMa::BGMSource();
    ASSERT_TRUE(bgm);
    EXPECT_TRUE(bgm->isPlaying());
    EXPECT_TRUE(bgm->loop());
    EXPECT_EQ(AudioMa::BGMName(), "BGM_Menu");
    EXPECT_EQ(AudioMa::Pool().size(), 15u) << "the music takes no pool source";
    EXPECT_EQ(AudioMa::PlayingVoices(), 0);

    // Asking again for the same music neither restarts it nor writes a line; it keeps looping.
    for (int i = 0; i < 100; ++i) Engine::Frame(0.1);  // ten seconds, past the loop's length
    AudioMa::PlayBGM("BGM_Menu");
    EXPECT_TRUE(bgm->isPlaying());
    EXPECT_EQ(Count(Sounds(), "BGM_Menu"), 1);

    // Other music replaces it on the same source.
    AudioMa::PlayBGM("Audio/BGM_Run");
    EXPECT_EQ(AudioMa::BGMSource(), bgm);
    EXPECT_EQ(bgm->clip()->name(), "BGM_Run");
    EXPECT_TRUE(bgm->isPlaying());

    // The sound switch stops it and brings it back; so does the music switch.
    AudioMa::SetIsAudio(false);
    EXPECT_FALSE(bgm->isPlaying());
    AudioMa::SetIsAudio(true);
    EXPECT_TRUE(bgm->isPlaying());
    AudioMa::SetIsMusic(false);
    EXPECT_FALSE(bgm->isPlaying());
    AudioMa::PlayBGM("BGM_Menu");
    EXPECT_FALSE(bgm->isPlaying()) << "the music switch is off";
    AudioMa::SetIsMusic(true);
    EXPECT_TRUE(bgm->isPlaying());
    EXPECT_EQ(bgm->clip()->name(), "BGM_Menu");

    // Stopping every sound stops the music; asking for it again starts it.
    AudioMa::StopAudio();
    EXPECT_FALSE(bgm->isPlaying());
    AudioMa::PlayBGM("BGM_Menu");
    EXPECT_TRUE(bgm->isPlaying());
    AudioMa::StopAudio(EAudioType::BGM);
    EXPECT_FALSE(bgm->isPlaying());

    // StopBGM forgets it: the switch does not bring it back.
    AudioMa::PlayBGM("BGM_Run");
    AudioMa::StopBGM();
    EXPECT_EQ(AudioMa::BGMName(), "");
    AudioMa::SetIsAudio(false);
    AudioMa::SetIsAudio(true);
    EXPECT_FALSE(bgm->isPlaying());

    EXPECT_EQ(Sounds(), (std::vector<std::string>{"BGM_Menu", "BGM_Run", "BGM_Run", "BGM_Menu", "BGM_Menu",
                                                  "BGM_Run"}));

    // A new Init takes the music source down with the pool.
    AudioMa::Init(&kClips);
    EXPECT_FALSE(bgm);
    EXPECT_FALSE(AudioMa::BGMSource());
}

TEST_F(AudioMaVoices, MissingMusicIsLoggedAndLeavesTheMusicAsItWas) {
    AudioMa::PlayBGM("BGM_Menu");
    AudioMa::PlayBGM("Audio/NoSuchMusic");
    EXPECT_EQ(AudioMa::BGMName(), "BGM_Menu");
    EXPECT_TRUE(AudioMa::BGMSource()->isPlaying());
}

}  // namespace
