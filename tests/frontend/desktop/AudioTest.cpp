/*
 * Checks what a playing source puts into the sound output and when it counts as finished. The
 * MixerTest cases pull frames by hand through Mix, so no clock is involved and each sample can be
 * worked out from the clip, the volume and the frames already pulled. They share one mixer,
 * installed as the global output for the length of a test. The last case opens a desktop instead,
 * whose own device uses up the sound while the test only polls the source.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FrontendSupport.h"
#include "desktop/AudioDevice.h"
#include "sound/AudioClip.h"
#include "sound/AudioSource.h"

namespace fetest {
namespace {

/// A mixer at 48 kHz stereo driven by hand, installed as the audio output.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        AudioOutput::Install(&mixer);
        clip = AudioClip::Create("beep", 100, 1, 48000);
        clip->SetData(std::vector<float>(100, 0.5f), 0);
        source = SceneObject::Create("Speaker")->AddComponent<AudioSource>();
        source->SetClip(Ref<AudioClip>(clip));
    }
    // The global output points at a member of the fixture, so it is uninstalled here, before the
    // fixture and its mixer are destroyed.
    void TearDown() override {
        AudioOutput::Install(nullptr);
        Engine::Reset();
    }
    /// The next `frames` frames of the mix.
    std::vector<float> Mix(int frames) {
        // The fill of -9 matches no expected sample, so a stretch the mixer leaves unwritten fails
        // the comparison; silence has to be written as 0.
        std::vector<float> out(std::size_t(frames) * 2, -9.0f);
        mixer.Mix(out.data(), frames);
        return out;
    }

    frontend::AudioDevice mixer{48000, 2};
    AudioClip* clip = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(MixerTest, ASourcePlaysAtItsVolumeUntilTheMixerReachesTheEndOfItsClip) {
    source->SetVolume(0.5f);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    const auto first = Mix(60);
    for (float s : first) EXPECT_FLOAT_EQ(s, 0.25f);
    EXPECT_TRUE(source->isPlaying()) << "40 frames are still to be heard";
    const auto second = Mix(60);
    // The first call used 60 of the 100 frames. The remaining 40 fill 40 x 2 = 80 interleaved
    // samples, and the rest must be silent.
    for (std::size_t i = 0; i < second.size(); ++i) EXPECT_FLOAT_EQ(second[i], i < 80 ? 0.25f : 0.0f) << i;
    EXPECT_FALSE(source->isPlaying());
    source->Play();
    EXPECT_TRUE(source->isPlaying()) << "a finished source plays again from the start";
}

TEST_F(MixerTest, ALoopingSourceWrapsUntilStoppedAndFollowsItsSettingsWhilePlaying) {
    source->SetLoop(true);
    source->Play();
    for (float s : Mix(250)) ASSERT_FLOAT_EQ(s, 0.5f);
    EXPECT_TRUE(source->isPlaying());
    source->SetVolume(0.2f);
    for (float s : Mix(10)) ASSERT_FLOAT_EQ(s, 0.1f);
    source->SetMute(true);
    for (float s : Mix(10)) ASSERT_FLOAT_EQ(s, 0.0f);
    EXPECT_TRUE(source->isPlaying()) << "muted is not stopped";
    source->SetMute(false);
    source->SetLoop(false);
    // The clip is 100 frames long, so 100 more reach its end from whatever position the loop had
    // got to.
    Mix(100);
    EXPECT_FALSE(source->isPlaying()) << "turning the loop off lets the clip end";
    source->SetLoop(true);
    source->Play();
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    for (float s : Mix(10)) ASSERT_FLOAT_EQ(s, 0.0f);
}

TEST_F(MixerTest, ClipsAreConvertedToTheDeviceRateAndChannelsAndMixedTogether) {
    // 24 kHz stereo, left 0.4 and right -0.2: twice as many frames at 48 kHz, channels kept.
    AudioClip* stereo = AudioClip::Create("wide", 50, 2, 24000);
    std::vector<float> data;
    for (int i = 0; i < 50; ++i) data.insert(data.end(), {0.4f, -0.2f});
    stereo->SetData(data, 0);
    AudioSource* other = SceneObject::Create("Other")->AddComponent<AudioSource>();
    other->SetClip(Ref<AudioClip>(stereo));
    other->Play();
    source->Play();
    // One frame short of the end, so that the two checks on the other source enclose its exact
    // length. Left is 0.5 + 0.4 = 0.9, right is 0.5 - 0.2 = 0.3.
    const auto out = Mix(99);
    for (int f = 0; f < 99; ++f) {
        ASSERT_NEAR(out[std::size_t(f) * 2], 0.9f, 1e-5) << f;  // the mono clip goes to both channels
        ASSERT_NEAR(out[std::size_t(f) * 2 + 1], 0.3f, 1e-5) << f;
    }
    EXPECT_TRUE(other->isPlaying());
    Mix(1);
    EXPECT_FALSE(other->isPlaying()) << "50 frames at 24 kHz last 100 frames at 48 kHz";
}

TEST_F(MixerTest, AVoiceOutlivesItsClipBeingReleased) {
    source->SetLoop(true);
    source->Play();
    AudioClip::Release(clip);
    // Three full passes, so the samples are read again from the start after the release.
    for (float s : Mix(300)) ASSERT_FLOAT_EQ(s, 0.5f);
}

TEST(AudioDeviceTest, TheDummyDriverPlaysInRealTimeSoIsPlayingFollowsWhatIsHeard) {
    Engine::Reset();
    auto d = OpenOffscreen();
    ASSERT_TRUE(d);
    ASSERT_NE(d->audio(), nullptr) << "the dummy driver opens a device without a sound card";
    d->Frame(1.0 / 60);
    // A twentieth of a second at the device's own rate, for instance 2400 frames at 48000, far
    // below the 5 seconds the loop waits at least.
    AudioClip* clip = AudioClip::Create("blip", d->audio()->frequency() / 20, 1, d->audio()->frequency());
    auto* source = SceneObject::Create("Speaker")->AddComponent<AudioSource>();
    source->SetClip(Ref<AudioClip>(clip));
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    // No game time passes: the end is the device's doing. The wait is bounded only so that a
    // broken device thread fails the test instead of hanging it.
    for (int i = 0; i < 500 && source->isPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(source->isPlaying());
    d.reset();
    EXPECT_EQ(dynamic_cast<frontend::AudioDevice*>(&AudioOutput::Current()), nullptr)
        << "closing the desktop restores the headless output";
    Engine::Reset();
}

}  // namespace
}  // namespace fetest
