#pragma once
// Sound clips: decoded sample data, loaded from WAV files in the built-in resources (".wav") or
// made in code.
//
// WAV files read: RIFF/WAVE with a "fmt " chunk and a "data" chunk (either order), PCM 8/16/24/32
// bit, IEEE float 32/64 bit, WAVE_FORMAT_EXTENSIBLE wrapping either, any channel count. Unknown
// chunks are skipped, odd-sized chunks carry their pad byte. A file that is cut short, is not a WAV
// file or describes an inconsistent format is an error with a message, never a partial clip.
//
// Loading reads the file's chunks and format, so a clip's length, channels and rate are known at
// once; the samples are read and decoded the first time they are asked for (when the clip is first
// played by a sound device), so a headless run never reads or decodes a sound's samples.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/Resources.h"

namespace platform {

/// Whether a clip's samples have been decoded yet (as the original engine's AudioClip.loadState).
enum class AudioDataLoadState { Unloaded, Loaded };

class AudioClip : public Asset {
public:
    /// Seconds: samples() / frequency().
    float length() const { return _frequency > 0 ? float(double(_samples) / double(_frequency)) : 0.0f; }
    /// Sample frames per channel.
    int samples() const { return _samples; }
    int channels() const { return _channels; }
    /// Sample frames per second (Hz).
    int frequency() const { return _frequency; }
    /// Interleaved samples in -1..1, samples() * channels() values; decoded at the first call.
    const std::vector<float>& data() const;
    /// Loaded once data() has decoded the samples (or SetData wrote them); a clip made in code is
    /// loaded from the start.
    AudioDataLoadState loadState() const {
        return _encoded.empty() && _file.empty() ? AudioDataLoadState::Loaded : AudioDataLoadState::Unloaded;
    }

    /// Copies `values` (interleaved) into the clip from frame `offsetSamples` on; values past the end
    /// are dropped. False when the offset is outside the clip.
    bool SetData(const std::vector<float>& values, int offsetSamples);

    /// A silent clip made in code, owned by the clip registry until Release or the application reset.
    /// Throws std::invalid_argument for a non-positive length, channel count or frequency, or a clip
    /// too large to hold.
    static AudioClip* Create(const std::string& name, int samples, int channels, int frequency);
    /// Destroys a clip made by Create now (handles to it read null); other clips are left alone.
    static void Release(AudioClip* clip);

    /// A WAV file held in memory: its chunks and format checked, its sample bytes kept for data().
    /// Throws std::runtime_error naming what is wrong.
    static std::unique_ptr<AudioClip> FromWav(std::string_view bytes, const std::string& name);
    /// A WAV file on disk, checked as FromWav does; its samples are read from the file when first
    /// decoded (a file changed by then is logged as an error and the clip plays silence).
    static std::unique_ptr<AudioClip> FromWavFile(const std::string& file, const std::string& name);

private:
    // A clip of the given format whose samples are still to be filled in.
    static std::unique_ptr<AudioClip> WithFormat(const std::string& name, int samples, int channels,
                                                 int frequency, int encoding, int bits);
    void Decode() const;

    int _samples = 0;
    int _channels = 0;
    int _frequency = 0;
    int _encoding = 0;             // the file's sample encoding (see AudioClip.cpp)
    int _bits = 0;                 // bits per sample in the file
    mutable std::string _encoded;  // the file's sample bytes until decoded
    mutable std::string _file;     // the file whose samples are read when first decoded
    std::size_t _offset = 0;       // where its samples begin
    mutable std::vector<float> _data;
};

/// Registers the ".wav" loader with the built-in resources; later calls do nothing.
void RegisterAudioClipLoader();

}  // namespace platform
