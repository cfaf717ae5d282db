#pragma once
// Sound clips: decoded sample data, loaded from WAV files in the built-in resources (".wav") or
// made in code.
//
// WAV files read: RIFF/WAVE with a "fmt " chunk and a "data" chunk (either order), PCM 8/16/24/32
// bit, IEEE float 32/64 bit, WAVE_FORMAT_EXTENSIBLE wrapping either, any channel count. Unknown
// chunks are skipped, odd-sized chunks carry their pad byte. A file that is cut short, is not a WAV
// file or describes an inconsistent format is an error with a message, never a partial clip.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/Resources.h"

namespace platform {

class AudioClip : public Asset {
public:
    /// Seconds: samples() / frequency().
    float length() const { return _frequency > 0 ? float(double(_samples) / double(_frequency)) : 0.0f; }
    /// Sample frames per channel.
    int samples() const { return _samples; }
    int channels() const { return _channels; }
    /// Sample frames per second (Hz).
    int frequency() const { return _frequency; }
    /// Interleaved samples in -1..1, samples() * channels() values.
    const std::vector<float>& data() const { return _data; }

    /// Copies `values` (interleaved) into the clip from frame `offsetSamples` on; values past the end
    /// are dropped. False when the offset is outside the clip.
    bool SetData(const std::vector<float>& values, int offsetSamples);

    /// A silent clip made in code, owned by the clip registry until Release or the application reset.
    /// Throws std::invalid_argument for a non-positive length, channel count or frequency, or a clip
    /// too large to hold.
    static AudioClip* Create(const std::string& name, int samples, int channels, int frequency);
    /// Destroys a clip made by Create now (handles to it read null); other clips are left alone.
    static void Release(AudioClip* clip);

    /// Decodes a WAV file held in memory. Throws std::runtime_error naming what is wrong.
    static std::unique_ptr<AudioClip> FromWav(std::string_view bytes, const std::string& name);

private:
    int _samples = 0;
    int _channels = 0;
    int _frequency = 0;
    std::vector<float> _data;
};

/// Registers the ".wav" loader with the built-in resources; later calls do nothing.
void RegisterAudioClipLoader();

}  // namespace platform
