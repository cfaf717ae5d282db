#pragma once
// Sound through the SDL audio device, behind platform::AudioOutput.
//
// Each playing source is a voice reading its clip converted once to the device's rate and channel
// count (linear resampling; mono spread to every channel, extra channels folded). The device's
// thread mixes the voices; "is playing" is true until the mixer has played a non-looping voice to
// its end, so it follows what is heard, not game time. Volume and mute apply while a voice plays.
// A voice keeps its samples alive, so a clip released while it plays cannot be read after freeing.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/Object.h"
#include "sound/AudioSource.h"

namespace platform {
class AudioClip;
}

namespace frontend {

class AudioDevice final : public platform::AudioOutput {
public:
    /// Opens and starts the default device (SDL's audio subsystem must be initialised); nullptr
    /// with SDL's reason in `error` when there is none.
    static std::unique_ptr<AudioDevice> Open(std::string& error);
    /// A mixer of `frequency` Hz and `channels` channels without a device: Mix drives it.
    AudioDevice(int frequency, int channels);
    ~AudioDevice() override;

    void Play(platform::AudioSource& source) override;
    void Stop(platform::AudioSource& source) override;
    bool IsPlaying(const platform::AudioSource& source) const override;
    void Changed(platform::AudioSource& source) override;

    /// Writes the next `frames` frames of the mix (interleaved, channels() per frame, -1..1) to `out`.
    void Mix(float* out, int frames);

    int frequency() const { return _frequency; }
    int channels() const { return _channels; }
    /// Voices not yet played to their end.
    int activeVoices() const;

private:
    using Samples = std::shared_ptr<const std::vector<float>>;
    struct Voice {
        Samples samples;
        std::size_t frame = 0;
        float volume = 1;
        bool loop = false;
        bool done = false;
    };
    struct Converted {
        platform::Ref<platform::AudioClip> clip;
        Samples samples;
    };

    Samples Convert(const platform::AudioClip& clip);
    static float Gain(const platform::AudioSource& s) { return s.mute() ? 0.0f : s.volume(); }

    int _frequency;
    int _channels;
    uint32_t _device = 0;
    mutable std::mutex _mutex;  // guards _voices against the device thread
    std::unordered_map<uint64_t, Voice> _voices;
    std::unordered_map<uint64_t, Converted> _converted;  // main thread only
};

}  // namespace frontend
