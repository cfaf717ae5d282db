/*
 * Drives the static AudioMa manager through real engine frames and judges each request by scanning
 * the pool for sources that are playing. The manager is shared static state, so every test first
 * gets a fresh application and then an Init with the six clip paths, in that order. With the sound
 * switch on, a request with delay 0 is expected to play at once, while a delayed one needs
 * Engine::Frame calls to move game time forward. The configuration tests register an AudioConfig
 * before the request it should affect, because the rules are applied when a sound is asked for.
 */
#include <gtest/gtest.h>

#include "audio/AudioMa.h"
#include "base/Log.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "scene/Time.h"
#include "support/Fresh.h"

using namespace platform;

namespace {

// The part after the last slash becomes the cache key, so "Audio/按钮" is stored as "按钮". These six
// keys must differ, since Init throws on a repeated one.
const std::vector<std::string> kGameClips{"Audio/卡片移出", "Audio/卡片回位",     "Audio/按钮",
                                          "Audio/通关",     "Audio/拼图连接正确", "Audio/卡通点击按钮"};

class AudioMaTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::FreshApplication();
        AudioMa::Init(&kGameClips);
    }
    void TearDown() override { Engine::Reset(); }
    static void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) Engine::Frame(dt);
    }
    static int Playing() {
        int n = 0;
        for (const auto& d : AudioMa::Pool())
            if (d.AS() && d.AS()->isPlaying()) ++n;
        return n;
    }
    // Takes the bare clip name, not a path, and returns the first match in pool order. Null means
    // that no pool source is playing that clip.
    static AudioSource* PlayingWith(const std::string& clip) {
        for (const auto& d : AudioMa::Pool())
            if (d.AS() && d.AS()->isPlaying() && d.AS()->clip() && d.AS()->clip()->name() == clip)
                return d.AS().Get();
        return nullptr;
    }
    static AudioConfig Config(const std::string& name) {
        AudioConfig c;
        c.fileName = name;
        return c;
    }
};

TEST_F(AudioMaTest, InitBuildsFifteenSourcesAndCachesTheBareNames) {
    Ref<SceneObject> parent = AudioMa::AudioParent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->name(), "AudioParent");
    ASSERT_EQ(parent->transform().childCount(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(parent->transform().GetChild(i)->gameObject().name(), "audio" + std::to_string(i));
    EXPECT_EQ(AudioMa::ClipCache().size(), 6u);
    EXPECT_TRUE(AudioMa::ClipCache().count("按钮"));
    EXPECT_TRUE(AudioMa::IsAudio()) << "a fresh store reads both switches as on";
    EXPECT_TRUE(AudioMa::IsMusic());
    // A second Init rebuilds: the old parent and its sources are gone.
    AudioMa::Init(&kGameClips);
    // The Ref turns false once its object is destroyed, so this tells a real rebuild from an Init
    // that merely refilled the old parent.
    EXPECT_FALSE(parent);
    EXPECT_EQ(AudioMa::AudioParent()->transform().childCount(), 15);
}

TEST_F(AudioMaTest, DuplicateClipNameIsAnErrorToTheCaller) {
    // The folders differ but both paths reduce to the key "按钮", which is what collides.
    std::vector<std::string> twice{"Audio/按钮", "Other/按钮"};
    EXPECT_THROW(AudioMa::Init(&twice), AudioMaError);
    EXPECT_THROW(AudioMa::AddAudio("Audio/按钮"), AudioMaError);
}

TEST_F(AudioMaTest, PoolGrowsWhenEverySourceIsBusy) {
    // Init made 15 sources, so the 16th simultaneous request finds none free and has to add
    // "audio15".
    for (int i = 0; i < 16; ++i) AudioMa::PlayAudio("通关", false, 0);
    EXPECT_EQ(Playing(), 16);
    ASSERT_EQ(AudioMa::Pool().size(), 16u);
    EXPECT_EQ(AudioMa::AudioParent()->transform().GetChild(15)->gameObject().name(), "audio15");
    // A finished one-shot frees its source again.
    Frames(20);
    EXPECT_EQ(Playing(), 0);
    AudioMa::PlayAudio("按钮", false, 0);
    // Still 16: the request reused a freed source, and the pool did not shrink when the sounds
    // ended.
    EXPECT_EQ(AudioMa::Pool().size(), 16u);
}

TEST_F(AudioMaTest, LoopingRequestsKeepTheirSourceForGood) {
    AudioMa::PlayAudio("按钮", true, 0);
    EXPECT_TRUE(AudioMa::Pool()[0].loop);
    // Stopping ends the sound but leaves the entry's loop mark set, so the next request skips
    // entry 0 and lands on entry 1.
    AudioMa::StopAudio();
    AudioMa::PlayAudio("按钮", false, 0);
    EXPECT_TRUE(AudioMa::Pool()[1].AS()->isPlaying()) << "the looping entry is never handed out again";
}

TEST_F(AudioMaTest, SoundSwitchOffStartsNothingEvenWithoutDelay) {
    AudioMa::SetIsAudio(false);
    // The fallback of -1 tells a stored "off" (0) from a key that was never written.
    EXPECT_EQ(Prefs::GetInt("TesselAudio", -1), 0);
    AudioMa::PlayAudio("按钮", false, 0);
    Frames(2);
    EXPECT_EQ(Playing(), 0);
    // Switched on before the routine runs: the delayed start plays.
    AudioMa::PlayAudio("通关", false, 0);
    AudioMa::SetIsAudio(true);
    // Two short frames, 0.04 s in all, let the routine run without giving the clip time to end
    // before the check.
    Frames(2, 0.02);
    EXPECT_NE(PlayingWith("通关"), nullptr);
}

TEST_F(AudioMaTest, DelayedStartWaitsGameSeconds) {
    AudioMa::PlayAudio("通关", false, 0.5f);
    // 0.4 s is short of the 0.5 s delay; the two frames below bring it to 0.6 s, clear of rounding
    // at exactly 0.5.
    Frames(4);
    EXPECT_EQ(PlayingWith("通关"), nullptr);
    Frames(2);
    EXPECT_NE(PlayingWith("通关"), nullptr);
}

TEST_F(AudioMaTest, MissingClipIsLoggedAndNothingPlays) {
    LogCapture cap;
    AudioMa::PlayAudio("Audio/nope", false, 0);
    EXPECT_TRUE(cap.Has(LogLevel::Error, "没找到该音效: Audio/nope"));
    EXPECT_EQ(Playing(), 0);
    // An empty clip reference is accepted and simply starts nothing.
    AudioMa::Play(Ref<AudioClip>{}, false, 0);
    EXPECT_EQ(Playing(), 0);
}

TEST_F(AudioMaTest, FullPathMissesTheCacheButLoads) {
    // Cache keys carry no folder, so the full path is loaded instead; the loaded clip still
    // answers to its bare name.
    AudioMa::PlayAudio("Audio/按钮", false, 0);
    EXPECT_NE(PlayingWith("按钮"), nullptr);
}

TEST_F(AudioMaTest, IgnoreTimeSuppressesRepeatsWithinIt) {
    AudioConfig c = Config("按钮");
    // With 0.5 s, requests at 0, 0.3, 0.6 and 0.9 s are accepted, dropped, accepted, dropped. The
    // one at 0.6 shows that a dropped request does not move the reference time; the one at 0.9
    // shows that an accepted request does, as it would otherwise be 0.9 s after the first.
    c.ignoreTime = 0.5f;
    AudioMa::AddAudioConfig(c);
    AudioMa::PlayAudio("按钮", false, 0);
    EXPECT_EQ(Playing(), 1);
    Frames(3);  // 0.3 s
    AudioMa::PlayAudio("按钮", false, 0);
    EXPECT_EQ(Playing(), 0) << "suppressed; the first one-shot has ended";
    Frames(3);  // 0.6 s after the first
    AudioMa::PlayAudio("按钮", false, 0);
    EXPECT_EQ(Playing(), 1);
    Frames(3);  // 0.3 s after the accepted start
    AudioMa::PlayAudio("按钮", false, 0);
    EXPECT_EQ(Playing(), 0) << "the accepted start set the new reference time";
}

TEST_F(AudioMaTest, MutexRulesStopOthersAndBlockWhilePlaying) {
    AudioMa::PlayAudio("通关", false, 0);
    AudioMa::PlayAudio("卡片移出", false, 0);
    AudioConfig stopper = Config("按钮");
    // A colon separates the clip names that are stopped when this one is asked for.
    stopper.mutexAudioPlay = "通关:卡片移出";
    AudioMa::AddAudioConfig(stopper);
    AudioMa::PlayAudio("按钮", false, 0);
    EXPECT_EQ(PlayingWith("通关"), nullptr);
    EXPECT_EQ(PlayingWith("卡片移出"), nullptr);
    EXPECT_NE(PlayingWith("按钮"), nullptr);

    AudioMa::StopAudio();
    AudioMa::PlayAudio("通关", false, 0);
    AudioMa::PlayAudio("卡片移出", false, 0);
    AudioConfig blocked = Config("卡片回位");
    blocked.mutexAudioNoPlay = "通关";
    // The stop list is applied even though the request itself is refused, so the two rules do not
    // depend on each other.
    blocked.mutexAudioPlay = "卡片移出";
    AudioMa::AddAudioConfig(blocked);
    AudioMa::PlayAudio("卡片回位", false, 0);
    EXPECT_EQ(PlayingWith("卡片回位"), nullptr) << "blocked while 通关 plays";
    EXPECT_EQ(PlayingWith("卡片移出"), nullptr) << "its mutexAudioPlay still stopped";
    EXPECT_NE(PlayingWith("通关"), nullptr);
}

TEST_F(AudioMaTest, StopByTypeStopsOnlyTheFirstAndStopByNameComparesTheExtension) {
    AudioClip* a = AudioClip::Create("SFX_a", 44100, 1, 44100);
    AudioClip* b = AudioClip::Create("SFX_b", 44100, 1, 44100);
    AudioMa::Play(Ref(a), false, 0);
    AudioMa::Play(Ref(b), false, 0);
    AudioMa::StopAudio(EAudioType::SFX);
    EXPECT_EQ(PlayingWith("SFX_a"), nullptr);
    EXPECT_NE(PlayingWith("SFX_b"), nullptr);
    // Only the folder is removed before comparing, leaving "SFX_b.mp3", which does not match
    // "SFX_b".
    AudioMa::StopAudio("Audio/SFX_b.mp3");
    EXPECT_NE(PlayingWith("SFX_b"), nullptr) << "x.mp3 is not x";
    AudioMa::StopAudio("Audio/SFX_b");
    EXPECT_EQ(PlayingWith("SFX_b"), nullptr);
}

TEST_F(AudioMaTest, ConfigAssetRecordsGetTheClipNameAndCopiesAreAdded) {
    AudioSerObj obj;
    AudioConfig unnamed;
    unnamed.clip = platform::Ref(AudioClip::Create("SFX_x", 100, 1, 44100));
    unnamed.volume = 0.25f;
    // Has neither a clip nor a file name, so there is no key to register it under.
    AudioConfig nothing;
    obj.configs = {unnamed, nothing};
    AudioMa::AddAudioConfig(obj);
    // The name is written back into the asset's own record; the local variable was copied into the
    // list and is not the one to check.
    EXPECT_EQ(obj.configs[0].fileName, "SFX_x");
    const AudioConfig* c = AudioMa::GetAudioConfig("SFX_x");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->volume, 0.25f);
    EXPECT_EQ(AudioMa::GetAudioConfig(""), nullptr);
    EXPECT_EQ(AudioSerObj::I(), nullptr) << "the game ships no configuration asset";
}

}  // namespace
