/*
 * Turns WAV bytes into clips of interleaved float samples, in two stages. Loading walks the chunks
 * and yields a layout (format, frame count, offset of the samples); the clip keeps that plus
 * either the raw sample bytes or a file path. The first call of data() decodes: it empties both of
 * those and fills the float vector, which then holds samples times channels values. For a clip
 * backed by a file, the layout is read again and must match the one found at load. Clips made by
 * Create start out decoded and belong to a registry, while WAV clips belong to the caller.
 */
#include "sound/AudioClip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/Log.h"
#include "base/StaticReset.h"

namespace platform {
namespace {

// Far beyond any sound of the game (about 25 minutes of 8-channel 44.1 kHz), small enough that a
// bad argument cannot ask for gigabytes.
constexpr std::size_t kMaxValues = std::size_t(1) << 29;

struct Registry {
    std::vector<std::unique_ptr<AudioClip>> clips;
};

// The registry is built on first use, and the hook is set up along with it, so a reset destroys
// the clips still registered. The lambda needs no capture because r is static.
Registry& Made() {
    static Registry r;
    static ResetHook hook([] { r.clips.clear(); });
    return r;
}

// Assembles little-endian values byte by byte, so neither host byte order nor alignment matters:
// 0x44 0xAC gives 0xAC44, which is 44100.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("WAV: " + what); }

// Bytes outside printable ASCII become '?', which keeps error messages readable. The ids compared
// against contain no '?', so the replacement cannot produce a false match.
std::string ChunkId(const unsigned char* p) {
    std::string id;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = p[i];
        id += (c >= 0x20 && c < 0x7f) ? char(c) : '?';
    }
    return id;
}

// NaN is tested first because it compares false with both bounds and std::clamp would hand it back
// unchanged. Infinities end up at -1 or 1.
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

// Reads the fields at fixed offsets in the chunk and throws unless they agree with each other, so
// later code can rely on at least one channel, a positive rate and a sample width that
// DecodeSample handles. The size check comes first because the reads below reach byte 15.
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
        // From here the wrapped code goes through the same checks as a plain one.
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
    // The rate is stored as an int, so larger values are refused before the cast.
    if (rate == 0 || rate > uint32_t(INT_MAX)) Fail("invalid sample rate " + std::to_string(rate));
    f.frequency = int(rate);
    // Decoding steps through the samples by bits / 8 with no gaps, which holds only if a frame is
    // exactly its channels side by side: 2 channels of 16 bits need a block align of 4. Passing
    // this check also makes the block align non-zero, so ReadLayout can divide by it.
    if (f.blockAlign != f.channels * (f.bits / 8))
        Fail("block align " + std::to_string(f.blockAlign) + " does not match " + std::to_string(f.channels) +
             " channels of " + std::to_string(f.bits) + " bits");
    return f;
}

// Reads one sample of bits / 8 bytes at p. Integer formats are divided by half their range, so the
// lowest value maps to exactly -1; floats may hold anything and go through Clean.
float DecodeSample(const unsigned char* p, const Format& f) {
    if (f.encoding == Encoding::Float) {
        if (f.bits == 32) {
            uint32_t u = U32(p);
            float v;
            // Copies the bit pattern into the float; a cast would convert the integer's value
            // instead.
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
            // Sign-extends from 24 to 32 bits: 0x800000 becomes -8388608 and decodes to -1, while
            // 0x7FFFFF stays positive.
            if (v & 0x800000) v -= 0x1000000;
            return float(v / 8388608.0);
        }
        default:
            // Dividing as double keeps all 32 bits until the single rounding to float.
            return float(int32_t(U32(p)) / 2147483648.0);
    }
}

// Where a WAV file keeps its samples, found by walking its chunks. `at(pos, n)` gives the file's
// bytes [pos, pos + n), all inside the file's `size` bytes.
struct WavLayout {
    Format format;
    std::size_t frames = 0;
    std::size_t dataOffset = 0;
};

// A pointer returned by `at` may be overwritten by the next call, as WavHead reuses its buffer.
// That is why the id and size of a chunk are copied out before its body is requested.
template <class At>
WavLayout ReadLayout(std::size_t size, At&& at) {
    if (size < 12) Fail("not a WAV file (" + std::to_string(size) + " bytes, no RIFF header)");
    const unsigned char* b = at(0, 12);
    if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        if (std::memcmp(b, "RIFX", 4) == 0 || std::memcmp(b, "RF64", 4) == 0)
            Fail("the " + ChunkId(b) + " variant of WAV is not supported");
        Fail("not a WAV file (no RIFF/WAVE header)");
    }
    // The size field leaves out the 8 bytes holding "RIFF" and the field itself: a 144-byte file
    // stores 136. The sum is 64-bit so that a field near the 32-bit limit does not wrap.
    const uint64_t riffEnd = 8 + uint64_t(U32(b + 4));
    // One byte of slack: some writers leave out the final chunk's pad byte.
    if (riffEnd > uint64_t(size) + 1)
        Fail("truncated: the RIFF header declares " + std::to_string(riffEnd) + " bytes, the file has " +
             std::to_string(size));
    // Bytes after the RIFF chunk are ignored, and the missing pad byte allowed above is not
    // counted.
    const std::size_t end = std::size_t(std::min<uint64_t>(riffEnd, size));

    WavLayout layout;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    while (pos < end) {
        // With 8 bytes known to be left, body cannot pass end, so the subtraction in the size
        // check below does not wrap.
        if (end - pos < 8) Fail("truncated chunk header at byte " + std::to_string(pos));
        const unsigned char* header = at(pos, 8);
        const std::string id = ChunkId(header);
        const uint32_t chunkSize = U32(header + 4);
        const std::size_t body = pos + 8;
        if (chunkSize > end - body)
            Fail("truncated: the \"" + id + "\" chunk declares " + std::to_string(chunkSize) + " bytes, " +
                 std::to_string(end - body) + " are left");
        // The first chunk of each kind counts; repeats are skipped like unknown chunks.
        if (id == "fmt " && !haveFormat) {
            layout.format = ReadFormat(at(body, chunkSize), chunkSize);
            haveFormat = true;
        } else if (id == "data" && !haveData) {
            layout.dataOffset = body;
            dataSize = chunkSize;
            haveData = true;
        }
        // Chunks start at even distances, so an odd size is followed by one pad byte: a 5-byte
        // body at 44 puts the next header at 50. This may land one past end, which simply ends the
        // loop.
        pos = body + chunkSize + (chunkSize & 1u);
    }
    if (!haveFormat) Fail("no \"fmt \" chunk");
    if (!haveData) Fail("no \"data\" chunk");

    // A trailing partial frame carries no complete sample for every channel; it is dropped.
    layout.frames = dataSize / std::size_t(layout.format.blockAlign);
    // Clips store their frame count as an int.
    if (layout.frames > std::size_t(INT_MAX)) Fail("too many sample frames");
    return layout;
}

// A WAV file in memory.
WavLayout ReadLayout(std::string_view bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return ReadLayout(bytes.size(), [b](std::size_t pos, std::size_t) { return b + pos; });
}

// An open WAV file: its first bytes are read in one go, and only the chunk headers (and format)
// past them are read from the file, so the samples stay on disk.
class WavHead {
public:
    WavHead(int fd, std::size_t size) : _fd(fd), _size(size) {
        _head.resize(std::min<std::size_t>(size, 4096));
        ReadAt(0, _head);
    }
    std::size_t size() const { return _size; }
    const unsigned char* operator()(std::size_t pos, std::size_t n) {
        // Served from the head without a system call; the pointer stays valid as long as this
        // object, unlike one into _scratch.
        if (pos + n <= _head.size()) return reinterpret_cast<const unsigned char*>(_head.data()) + pos;
        _scratch.resize(n);
        ReadAt(pos, _scratch);
        return reinterpret_cast<const unsigned char*>(_scratch.data());
    }

private:
    // Fills `out` completely or throws. pread may return fewer bytes than asked for, hence the
    // loop; a return of 0 means the file is now shorter than the size taken at opening.
    void ReadAt(std::size_t pos, std::string& out) {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(_fd, out.data() + done, out.size() - done, off_t(pos + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail("the file changed or cannot be read while it was checked");
            done += std::size_t(n);
        }
    }
    int _fd;
    std::size_t _size;
    std::string _head, _scratch;
};

// Whole frames only: 1000 stereo frames of 16 bits are 4000 bytes, whatever partial frame follows.
std::size_t SampleBytes(const WavLayout& l) {
    return l.frames * std::size_t(l.format.channels) * std::size_t(l.format.bits / 8);
}

// The block align is not compared: ReadFormat ties it to channels and bits, and Decode leaves it
// unset in the layout it rebuilds.
bool SameLayout(const WavLayout& a, const WavLayout& b) {
    return a.frames == b.frames && a.dataOffset == b.dataOffset && a.format.encoding == b.format.encoding &&
           a.format.channels == b.format.channels && a.format.frequency == b.format.frequency &&
           a.format.bits == b.format.bits;
}

}  // namespace

const std::vector<float>& AudioClip::data() const {
    if (!_encoded.empty() || !_file.empty()) Decode();
    return _data;
}

void AudioClip::Decode() const {
    Format f;
    f.encoding = Encoding(_encoding);
    f.channels = _channels;
    f.bits = _bits;
    const std::size_t count = std::size_t(_samples) * std::size_t(_channels);
    const std::size_t width = std::size_t(_bits / 8);
    std::string bytes = std::move(_encoded);
    // A moved-from string has an unspecified value, and data() and loadState() depend on this one
    // being empty.
    _encoded.clear();
    std::size_t offset = 0;
    if (!_file.empty()) {
        // The samples of a clip loaded from a file are read now, from the file as it was checked.
        const std::string file = std::move(_file);
        // Cleared before the read, so a failure also counts as decoded: the error is logged once
        // and later calls return the silence without trying again.
        _file.clear();
        try {
            bytes = ReadFileBytes(file);
            WavLayout now = ReadLayout(bytes);
            WavLayout then;
            then.format = f;
            then.format.frequency = _frequency;
            then.frames = std::size_t(_samples);
            then.dataOffset = _offset;
            if (!SameLayout(now, then)) throw std::runtime_error("the file changed since it was loaded");
            // Here `bytes` holds the whole file, headers included; for a clip from memory it
            // starts at the first sample and the offset stays 0.
            offset = _offset;
        } catch (const std::exception& e) {
            Log::Error("AudioClip '" + name() + "': cannot read the samples of " + file + ": " + e.what() +
                       "; the clip plays silence");
            // Silence of the full length keeps the vector's size equal to samples times channels,
            // which SetData relies on.
            _data.assign(count, 0.0f);
            return;
        }
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    _data.resize(count);
    for (std::size_t i = 0; i < count; ++i) _data[i] = DecodeSample(b + i * width, f);
}

bool AudioClip::SetData(const std::vector<float>& values, int offsetSamples) {
    if (offsetSamples < 0 || offsetSamples >= _samples) return false;
    data();  // the file's samples first, so the values written are not decoded over
    const std::size_t start = std::size_t(offsetSamples) * std::size_t(_channels);
    // The offset check above puts start inside the vector, so the subtraction cannot wrap.
    const std::size_t n = std::min(values.size(), _data.size() - start);
    for (std::size_t i = 0; i < n; ++i) _data[start + i] = Clean(values[i]);
    return true;
}

AudioClip* AudioClip::Create(const std::string& name, int samples, int channels, int frequency) {
    if (samples <= 0) throw std::invalid_argument("AudioClip::Create: the length must be larger than 0");
    if (channels <= 0)
        throw std::invalid_argument("AudioClip::Create: the channel count must be larger than 0");
    if (frequency <= 0) throw std::invalid_argument("AudioClip::Create: the frequency must be larger than 0");
    // Multiplied as std::size_t, since two valid ints can have a product beyond int.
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
    // The pointer is compared but not dereferenced, so null or a clip from FromWav matches
    // nothing.
    v.erase(std::remove_if(v.begin(), v.end(), [clip](const auto& c) { return c.get() == clip; }), v.end());
}

// The encoding travels as an int because its enum is local to this source file; Decode casts it
// back.
std::unique_ptr<AudioClip> AudioClip::WithFormat(const std::string& name, int samples, int channels,
                                                 int frequency, int encoding, int bits) {
    auto clip = std::make_unique<AudioClip>();
    clip->SetName(name);
    clip->_samples = samples;
    clip->_channels = channels;
    clip->_frequency = frequency;
    clip->_encoding = encoding;
    clip->_bits = bits;
    return clip;
}

std::unique_ptr<AudioClip> AudioClip::FromWav(std::string_view bytes, const std::string& name) {
    const WavLayout layout = ReadLayout(bytes);
    auto clip = WithFormat(name, int(layout.frames), layout.format.channels, layout.format.frequency,
                           int(layout.format.encoding), layout.format.bits);
    // Copies the sample bytes, so the caller's buffer is not needed afterwards.
    clip->_encoded.assign(bytes.data() + layout.dataOffset, SampleBytes(layout));
    return clip;
}

std::unique_ptr<AudioClip> AudioClip::FromWavFile(const std::string& file, const std::string& name) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + file);
    struct stat st {};
    // A regular file is required because the checks depend on a known size and on reads at
    // arbitrary positions.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("cannot read " + file);
    }
    WavLayout layout;
    try {
        WavHead head(fd, std::size_t(st.st_size));
        layout = ReadLayout(head.size(), head);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    auto clip = WithFormat(name, int(layout.frames), layout.format.channels, layout.format.frequency,
                           int(layout.format.encoding), layout.format.bits);
    // A clip without frames has nothing to read later; with no path set it reports itself as
    // loaded at once.
    if (SampleBytes(layout) > 0) {
        clip->_file = file;
        clip->_offset = layout.dataOffset;
    }
    return clip;
}

void RegisterAudioClipLoader() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    Resources::RegisterLoader(
        "audioclip", {".wav"}, RefTypeFor<AudioClip>(), [](const std::string& file, const std::string&) {
            std::vector<std::unique_ptr<Object>> v;
            // The clip is named after the file without folder or extension: "sfx/door.wav" gives
            // "door".
            v.push_back(AudioClip::FromWavFile(file, std::filesystem::path(file).stem().string()));
            return v;
        });
}

}  // namespace platform
