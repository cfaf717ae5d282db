#include "sound/AudioClip.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/StaticReset.h"

namespace platform {
namespace {

// Far beyond any sound of the game (about 25 minutes of 8-channel 44.1 kHz), small enough that a
// bad argument cannot ask for gigabytes.
constexpr std::size_t kMaxValues = std::size_t(1) << 29;

struct Registry {
    std::vector<std::unique_ptr<AudioClip>> clips;
};

Registry& Made() {
    static Registry r;
    static ResetHook hook([] { r.clips.clear(); });
    return r;
}

uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("WAV: " + what); }

std::string ChunkId(const unsigned char* p) {
    std::string id;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = p[i];
        id += (c >= 0x20 && c < 0x7f) ? char(c) : '?';
    }
    return id;
}

float Clean(float v) {
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

enum class Encoding { Pcm, Float };

struct Format {
    Encoding encoding = Encoding::Pcm;
    int channels = 0;
    int frequency = 0;
    int bits = 0;
    int blockAlign = 0;
};

Format ReadFormat(const unsigned char* p, uint32_t size) {
    if (size < 16) Fail("the \"fmt \" chunk is " + std::to_string(size) + " bytes, at least 16 are needed");
    uint32_t code = U16(p);
    Format f;
    f.channels = U16(p + 2);
    const uint32_t rate = U32(p + 4);
    f.blockAlign = U16(p + 12);
    f.bits = U16(p + 14);
    if (code == 0xFFFE) {
        // WAVE_FORMAT_EXTENSIBLE: the real format code opens the sub-format GUID, whose other 14
        // bytes are the fixed base {xxxxxxxx-0000-0010-8000-00AA00389B71}.
        static const unsigned char kBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (size < 40)
            Fail("the extensible \"fmt \" chunk is " + std::to_string(size) + " bytes, 40 are needed");
        if (std::memcmp(p + 26, kBase, sizeof kBase) != 0) Fail("unknown extensible sub-format");
        code = U16(p + 24);
    }
    if (code == 1) {
        f.encoding = Encoding::Pcm;
        if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)
            Fail("PCM with " + std::to_string(f.bits) + " bits per sample is not supported (8, 16, 24, 32)");
    } else if (code == 3) {
        f.encoding = Encoding::Float;
        if (f.bits != 32 && f.bits != 64)
            Fail("float samples of " + std::to_string(f.bits) + " bits are not supported (32, 64)");
    } else {
        Fail("sample format " + std::to_string(code) + " is not supported (only PCM and IEEE float)");
    }
    if (f.channels == 0) Fail("the format has no channels");
    if (rate == 0 || rate > uint32_t(INT_MAX)) Fail("invalid sample rate " + std::to_string(rate));
    f.frequency = int(rate);
    if (f.blockAlign != f.channels * (f.bits / 8))
        Fail("block align " + std::to_string(f.blockAlign) + " does not match " + std::to_string(f.channels) +
             " channels of " + std::to_string(f.bits) + " bits");
    return f;
}

float DecodeSample(const unsigned char* p, const Format& f) {
    if (f.encoding == Encoding::Float) {
        if (f.bits == 32) {
            uint32_t u = U32(p);
            float v;
            std::memcpy(&v, &u, sizeof v);
            return Clean(v);
        }
        uint64_t u = uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32);
        double v;
        std::memcpy(&v, &u, sizeof v);
        return Clean(float(v));
    }
    switch (f.bits) {
        case 8:  // unsigned, 128 is silence
            return (int(p[0]) - 128) / 128.0f;
        case 16:
            return int16_t(U16(p)) / 32768.0f;
        case 24: {
            int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
            if (v & 0x800000) v -= 0x1000000;
            return float(v / 8388608.0);
        }
        default:
            return float(int32_t(U32(p)) / 2147483648.0);
    }
}

std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + file);
    const std::streamoff size = in.tellg();
    std::string bytes(size > 0 ? std::size_t(size) : 0, '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), std::streamsize(bytes.size())))
        throw std::runtime_error("cannot read " + file);
    return bytes;
}

}  // namespace

const std::vector<float>& AudioClip::data() const {
    if (!_encoded.empty()) Decode();
    return _data;
}

void AudioClip::Decode() const {
    Format f;
    f.encoding = Encoding(_encoding);
    f.channels = _channels;
    f.bits = _bits;
    const std::string bytes = std::move(_encoded);
    _encoded.clear();
    const std::size_t count = std::size_t(_samples) * std::size_t(_channels);
    const std::size_t width = std::size_t(_bits / 8);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    _data.resize(count);
    for (std::size_t i = 0; i < count; ++i) _data[i] = DecodeSample(b + i * width, f);
}

bool AudioClip::SetData(const std::vector<float>& values, int offsetSamples) {
    if (offsetSamples < 0 || offsetSamples >= _samples) return false;
    data();  // the file's samples first, so the values written are not decoded over
    const std::size_t start = std::size_t(offsetSamples) * std::size_t(_channels);
    const std::size_t n = std::min(values.size(), _data.size() - start);
    for (std::size_t i = 0; i < n; ++i) _data[start + i] = Clean(values[i]);
    return true;
}

AudioClip* AudioClip::Create(const std::string& name, int samples, int channels, int frequency) {
    if (samples <= 0) throw std::invalid_argument("AudioClip::Create: the length must be larger than 0");
    if (channels <= 0)
        throw std::invalid_argument("AudioClip::Create: the channel count must be larger than 0");
    if (frequency <= 0) throw std::invalid_argument("AudioClip::Create: the frequency must be larger than 0");
    if (std::size_t(samples) * std::size_t(channels) > kMaxValues)
        throw std::invalid_argument("AudioClip::Create: the clip is too large");
    auto clip = std::make_unique<AudioClip>();
    clip->SetName(name);
    clip->_samples = samples;
    clip->_channels = channels;
    clip->_frequency = frequency;
    clip->_data.assign(std::size_t(samples) * std::size_t(channels), 0.0f);
    AudioClip* raw = clip.get();
    Made().clips.push_back(std::move(clip));
    return raw;
}

void AudioClip::Release(AudioClip* clip) {
    auto& v = Made().clips;
    v.erase(std::remove_if(v.begin(), v.end(), [clip](const auto& c) { return c.get() == clip; }), v.end());
}

std::unique_ptr<AudioClip> AudioClip::FromWav(std::string_view bytes, const std::string& name) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 12) Fail("not a WAV file (" + std::to_string(size) + " bytes, no RIFF header)");
    if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        if (std::memcmp(b, "RIFX", 4) == 0 || std::memcmp(b, "RF64", 4) == 0)
            Fail("the " + ChunkId(b) + " variant of WAV is not supported");
        Fail("not a WAV file (no RIFF/WAVE header)");
    }
    const uint64_t riffEnd = 8 + uint64_t(U32(b + 4));
    // One byte of slack: some writers leave out the final chunk's pad byte.
    if (riffEnd > uint64_t(size) + 1)
        Fail("truncated: the RIFF header declares " + std::to_string(riffEnd) + " bytes, the file has " +
             std::to_string(size));
    const std::size_t end = std::size_t(std::min<uint64_t>(riffEnd, size));

    bool haveFormat = false;
    Format format;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    while (pos < end) {
        if (end - pos < 8) Fail("truncated chunk header at byte " + std::to_string(pos));
        const std::string id = ChunkId(b + pos);
        const uint32_t chunkSize = U32(b + pos + 4);
        const std::size_t body = pos + 8;
        if (chunkSize > end - body)
            Fail("truncated: the \"" + id + "\" chunk declares " + std::to_string(chunkSize) + " bytes, " +
                 std::to_string(end - body) + " are left");
        if (id == "fmt " && !haveFormat) {
            format = ReadFormat(b + body, chunkSize);
            haveFormat = true;
        } else if (id == "data" && !data) {
            data = b + body;
            dataSize = chunkSize;
        }
        pos = body + chunkSize + (chunkSize & 1u);
    }
    if (!haveFormat) Fail("no \"fmt \" chunk");
    if (!data) Fail("no \"data\" chunk");

    // A trailing partial frame carries no complete sample for every channel; it is dropped.
    const std::size_t frames = dataSize / std::size_t(format.blockAlign);
    if (frames > std::size_t(INT_MAX)) Fail("too many sample frames");
    const std::size_t count = frames * std::size_t(format.channels);
    const std::size_t width = std::size_t(format.bits / 8);

    auto clip = std::make_unique<AudioClip>();
    clip->SetName(name);
    clip->_samples = int(frames);
    clip->_channels = format.channels;
    clip->_frequency = format.frequency;
    clip->_encoding = int(format.encoding);
    clip->_bits = format.bits;
    clip->_encoded.assign(reinterpret_cast<const char*>(data), count * width);
    return clip;
}

void RegisterAudioClipLoader() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    Resources::RegisterLoader(
        "audioclip", {".wav"}, RefTypeFor<AudioClip>(), [](const std::string& file, const std::string&) {
            std::vector<std::unique_ptr<Object>> v;
            const std::string bytes = ReadBytes(file);
            v.push_back(AudioClip::FromWav(bytes, std::filesystem::path(file).stem().string()));
            return v;
        });
}

}  // namespace platform
