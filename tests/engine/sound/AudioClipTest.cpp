/*
 * Builds WAV files byte by byte with a small writer and checks what AudioClip makes of them: from
 * memory with FromWav, from disk with FromWavFile and by path with Resources::Load. FormatCases
 * feeds both the memory and the disk tests, so a format added there is checked both ways. A bad
 * file is a std::runtime_error from the direct calls, but a logged error and a null clip from
 * Resources::Load. Samples are decoded at the first data() call, so tests of the undecoded state
 * must look at loadState() before it. The last tests cover clips made in code and the game's own
 * sounds.
 */
#include "sound/AudioClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/Log.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "sound/AudioSource.h"
#include "support/ContentDir.h"

using namespace platform;

namespace {

// --- an independent little WAV writer -----------------------------------------------------------

std::string LE16(uint32_t v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }
// Writes the low three bytes of the two's complement value, lowest first: -8388608 becomes 00 00
// 80 and -1 becomes ff ff ff. A decoder has to extend the sign from the third byte itself.
std::string LE24(int32_t v) {
    const uint32_t u = uint32_t(v);
    return {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff)};
}
// Low half first, so 0x80000000 is written as 00 00 00 80.
std::string LE32(uint32_t v) { return LE16(v & 0xffff) + LE16(v >> 16); }
std::string F32(float f) {
    uint32_t u;
    // Copies the bit pattern. A cast would convert the value, and reading through a uint32_t
    // pointer would break the aliasing rules.
    std::memcpy(&u, &f, 4);
    return LE32(u);
}
std::string F64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    // The low word goes first, to keep all eight bytes in little-endian order.
    return LE32(uint32_t(u)) + LE32(uint32_t(u >> 32));
}

// One chunk before it is laid out. Riff adds the size field and the padding, so `body` holds just
// the payload; `id` must be four characters, as nothing here checks it.
struct Chunk {
    std::string id;
    std::string body;
};

// A RIFF/WAVE file of the chunks in order, odd bodies padded.
std::string Riff(const std::vector<Chunk>& chunks) {
    std::string body = "WAVE";
    for (const auto& c : chunks) {
        body += c.id + LE32(uint32_t(c.body.size())) + c.body;
        // The pad byte is left out of the chunk's own size but is part of the RIFF size. A body of
        // "abc" is declared as 3 bytes and takes up 12 in the file: id, size, three bytes and the
        // pad.
        if (c.body.size() & 1) body += '\0';
    }
    // The RIFF size covers what follows the first eight bytes, including "WAVE", so it is the
    // file's length minus 8.
    return "RIFF" + LE32(uint32_t(body.size())) + body;
}

// Makes the basic 16-byte format body. A negative `blockAlign` means it is worked out, such as 2
// channels * 16 bits / 8 = 4 bytes, or 176400 bytes a second at 44100. Cases pass a value to make
// a wrong one, or where the division does not give a usable one: mono with 4 bits would come out
// as 0.
Chunk Fmt(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
    const uint16_t align = blockAlign >= 0 ? uint16_t(blockAlign) : uint16_t(channels * bits / 8);
    return {"fmt ", LE16(code) + LE16(channels) + LE32(rate) + LE32(rate * align) + LE16(align) + LE16(bits)};
}

// Extends the basic body to 40 bytes: 16, then 2 for the extension's size and 22 for the extension
// itself. The real sample format is in `subCode`, as the outer code says only that the format is
// extensible. The channel mask is 4 for anything but stereo, so in the three-channel case it does
// not match the channel count.
Chunk FmtExtensible(uint16_t subCode, uint16_t channels, uint32_t rate, uint16_t bits) {
    Chunk c = Fmt(0xFFFE, channels, rate, bits);
    c.body += LE16(22) + LE16(bits) + LE32(channels == 2 ? 3 : 4);
    // The length must be given: the literal starts with a zero byte, so without the 14 the string
    // would be empty.
    c.body += LE16(subCode) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return c;
}

Chunk Data(const std::string& bytes) { return {"data", bytes}; }

// The cast to uint16_t keeps the two's complement bits, so -200 is written as 38 ff.
std::string Pcm16(const std::vector<int16_t>& v) {
    std::string s;
    for (int16_t x : v) s += LE16(uint16_t(x));
    return s;
}

// A file and what it must decode to. `expected` holds single values, not frames, so its size
// divided by `channels` is the frame count that samples() must return.
struct WavCase {
    const char* label;
    std::string file;
    int channels;
    int frequency;
    std::vector<float> expected;  // interleaved
};

// Integer samples are divided by half their range, so the lowest value gives -1 and the highest
// stays just under 1. For 16 bits 16384 / 32768 is 0.5. Eight-bit samples are unsigned and have
// 128 taken off first: 0x40 is 64, and (64 - 128) / 128 is -0.5.
std::vector<WavCase> FormatCases() {
    // NaN compares false with both limits, so a plain clamp would let it through. The float32 case
    // expects 0 for it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The later cases are about layout, not number formats. Chunks may come in any order, with
    // unknown ones between them. A frame that is not complete is dropped: three 16-bit values in
    // stereo are 6 bytes, which make one frame of 4 and leave 2 over.
    return {
        {"pcm8 mono, unsigned with 128 as silence",
         Riff({Fmt(1, 1, 8000, 8), Data(std::string("\x00\x80\xff\x40", 4))}),
         1,
         8000,
         {-1.0f, 0.0f, 127.0f / 128.0f, -0.5f}},
        {"pcm16 mono",
         Riff({Fmt(1, 1, 44100, 16), Data(Pcm16({-32768, 0, 16384, 32767}))}),
         1,
         44100,
         {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}},
        {"pcm24 stereo, sign-extended",
         Riff({Fmt(1, 2, 48000, 24), Data(LE24(-8388608) + LE24(4194304) + LE24(8388607) + LE24(-1))}),
         2,
         48000,
         {-1.0f, 0.5f, 8388607.0f / 8388608.0f, -1.0f / 8388608.0f}},
        {"pcm32 mono",
         Riff({Fmt(1, 1, 22050, 32),
               Data(LE32(0x80000000u) + LE32(1u << 30) + LE32(0) + LE32(uint32_t(-(int32_t(1) << 30))))}),
         1,
         22050,
         {-1.0f, 0.5f, 0.0f, -0.5f}},
        {"float32 mono, out-of-range clamped and NaN silenced",
         Riff({Fmt(3, 1, 44100, 32), Data(F32(-1.0f) + F32(0.25f) + F32(2.0f) + F32(nan))}),
         1,
         44100,
         {-1.0f, 0.25f, 1.0f, 0.0f}},
        {"float64 stereo",
         Riff({Fmt(3, 2, 44100, 64), Data(F64(0.125) + F64(-0.75))}),
         2,
         44100,
         {0.125f, -0.75f}},
        {"extensible pcm16 stereo",
         Riff({FmtExtensible(1, 2, 44100, 16), Data(Pcm16({100, -200, 16384, -16384}))}),
         2,
         44100,
         {100.0f / 32768.0f, -200.0f / 32768.0f, 0.5f, -0.5f}},
        {"extensible float32 with three channels",
         Riff({FmtExtensible(3, 3, 16000, 32), Data(F32(0.1f) + F32(0.2f) + F32(0.3f))}),
         3,
         16000,
         {0.1f, 0.2f, 0.3f}},
        {"odd-sized unknown chunk with its pad byte before the data",
         Riff({Fmt(1, 1, 44100, 16), {"LIST", "abc"}, Data(Pcm16({1000, -1000}))}),
         1,
         44100,
         {1000.0f / 32768.0f, -1000.0f / 32768.0f}},
        {"data before fmt, unknown chunks around",
         Riff({{"junk", std::string(6, 'j')},
               Data(Pcm16({-4096})),
               {"cue ", std::string(4, '\0')},
               Fmt(1, 1, 44100, 16)}),
         1,
         44100,
         {-4096.0f / 32768.0f}},
        {"odd-sized 8-bit data chunk padded at the end",
         Riff({Fmt(1, 1, 11025, 8), Data(std::string("\x80\xc0\x00", 3))}),
         1,
         11025,
         {0.0f, 0.5f, -1.0f}},
        {"trailing partial frame dropped",
         Riff({Fmt(1, 2, 44100, 16), Data(Pcm16({8192, -8192, 1}))}),
         2,
         44100,
         {0.25f, -0.25f}},
        {"empty data chunk", Riff({Fmt(1, 1, 44100, 16), Data("")}), 1, 44100, {}},
    };
}

TEST(AudioClipWav, DecodesEachSampleFormatToInterleavedFloats) {
    for (const auto& c : FormatCases()) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<AudioClip> clip;
        ASSERT_NO_THROW(clip = AudioClip::FromWav(c.file, "clip"));
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.frequency);
        EXPECT_EQ(clip->samples(), int(c.expected.size()) / c.channels);
        // Fatal on a mismatch, because the loop below indexes the clip's data by the expected
        // size.
        ASSERT_EQ(clip->data().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(clip->data()[i], c.expected[i], 1e-7) << i;
    }
}

TEST(AudioClipWav, ForeignOrInconsistentFilesAreRefusedWithAReason) {
    const std::string good = Data(Pcm16({1, 2})).body;
    // Each `reason` is a part of the message, so the wording around it may change. Most cases
    // spoil one thing in a file that is otherwise consistent. In the last one the RIFF size of 38
    // matches the bytes present, so it is the data chunk's own claim of 1000 bytes that must be
    // caught.
    const struct {
        const char* label;
        std::string file;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a WAV file"},
        {"text", "this is plainly not a sound file", "not a WAV file"},
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a WAV file"},
        {"riff but not wave", "RIFF" + LE32(4) + "AVI ", "not a WAV file"},
        {"big-endian riff", "RIFX" + LE32(4) + "WAVE", "not supported"},
        {"no fmt", Riff({Data(good)}), "no \"fmt \" chunk"},
        {"no data", Riff({Fmt(1, 1, 44100, 16)}), "no \"data\" chunk"},
        {"adpcm", Riff({Fmt(2, 1, 44100, 4, 1), Data(good)}), "sample format 2 is not supported"},
        {"12-bit pcm", Riff({Fmt(1, 1, 44100, 12, 2), Data(good)}), "12 bits per sample is not supported"},
        {"16-bit float", Riff({Fmt(3, 1, 44100, 16), Data(good)}), "not supported"},
        {"no channels", Riff({Fmt(1, 0, 44100, 16, 2), Data(good)}), "no channels"},
        {"zero rate", Riff({Fmt(1, 1, 0, 16), Data(good)}), "invalid sample rate"},
        {"block align mismatch", Riff({Fmt(1, 2, 44100, 16, 2), Data(good)}), "block align 2"},
        {"short fmt", Riff({{"fmt ", std::string(14, '\1')}, Data(good)}), "at least 16"},
        {"short extensible fmt", Riff({{"fmt ", Fmt(0xFFFE, 1, 44100, 16).body + LE16(0)}, Data(good)}),
         "40 are needed"},
        {"file shorter than its RIFF header says", Riff({Fmt(1, 1, 44100, 16), Data(good)}).substr(0, 40),
         "truncated: the RIFF header declares"},
        {"data chunk longer than the file",
         "RIFF" + LE32(4 + 24 + 8 + 2) + "WAVE" + Fmt(1, 1, 44100, 16).id + LE32(16) +
             Fmt(1, 1, 44100, 16).body + "data" + LE32(1000) + "ab",
         "the \"data\" chunk declares 1000 bytes, 2 are left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Caught by hand because the message is checked as well as the type. An exception of
        // another type escapes and fails the test.
        try {
            AudioClip::FromWav(c.file, "x");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// A valid file whose last chunk has an even size, so that every shorter prefix is a cut file.
std::string Reference() {
    // The file is 72 bytes long: 12 of RIFF header, 24 for the format, 12 for the padded odd chunk
    // and 24 for the data, whose samples start at byte 56. Tests below rely on this layout.
    return Riff({Fmt(1, 2, 44100, 16), {"LIST", "odd"}, Data(Pcm16({1, -2, 3, -4, 5, -6, 7, -8}))});
}

TEST(AudioClipWav, EveryTruncationIsAnErrorNeverAnOverread) {
    const std::string full = Reference();
    ASSERT_NO_THROW(AudioClip::FromWav(full, "x"));
    // Covers every length from 0 to 71, so cuts fall inside each header, each body and the pad
    // byte of the odd chunk.
    for (std::size_t n = 0; n < full.size(); ++n) {
        // A copy of exactly n bytes, so the sanitizer sees any read past the cut.
        std::vector<char> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        EXPECT_THROW(AudioClip::FromWav(std::string_view(cut.data(), cut.size()), "x"), std::runtime_error)
            << n;
    }
}

// The RIFF size still counts the pad byte, so the file is one byte shorter than its header says.
// This is the one shortfall that must not be refused as truncated, and all three samples must
// survive.
TEST(AudioClipWav, AMissingFinalPadByteIsTolerated) {
    std::string file = Riff({Fmt(1, 1, 8000, 8), Data(std::string("\x80\xff\x00", 3))});
    file.pop_back();  // the pad byte
    auto clip = AudioClip::FromWav(file, "x");
    EXPECT_EQ(clip->samples(), 3);
}

TEST(AudioClipWav, DamagedHeadersNeverCrash) {
    const std::string full = Reference();
    // A fixed seed gives the same damage in each run, so a failure can be repeated. It must not be
    // zero, since this generator would then return zero for ever.
    uint32_t s = 12345;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string f = full;
        // Overwrites one to four bytes among the first 60. These are the 56 bytes before the
        // samples and the first four sample bytes, so most hits land in sizes, ids and format
        // fields.
        for (uint32_t k = 0, n = 1 + next() % 4; k < n; ++k) f[next() % 60] = char(next());
        std::vector<char> copy(f.begin(), f.end());
        // Only std::runtime_error is an accepted refusal. Something like std::bad_alloc from a
        // huge damaged size would escape and fail the test.
        try {
            auto clip = AudioClip::FromWav(std::string_view(copy.data(), copy.size()), "x");
            ++accepted;
            EXPECT_EQ(clip->data().size(), std::size_t(clip->samples()) * std::size_t(clip->channels()));
            // Written as two comparisons that must hold, so a NaN fails it as well.
            for (float v : clip->data()) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_GT(accepted, 0);  // some damage lands in sample bytes, which stays a valid file
}

// --- through the built-in resources ---------------------------------------------------------------

class AudioClipResources : public testsupport::ContentDir {};

TEST_F(AudioClipResources, LoadsByPathWithTheBareFileNameAndItsLength) {
    // Two channels of 11025 frames, which at 22050 frames a second last the 0.5 seconds checked
    // below.
    std::vector<int16_t> frames(2 * 11025);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t(i % 2 ? -1000 : 1000);
    Write("Sounds/Tone.wav", Riff({Fmt(1, 2, 22050, 16), Data(Pcm16(frames))}));

    auto* clip = Resources::Load<AudioClip>("Sounds/Tone");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "Tone");
    EXPECT_EQ(clip->path(), "Sounds/Tone");
    // samples() counts frames, not single values: 22050 values in stereo are 11025.
    EXPECT_EQ(clip->samples(), 11025);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    EXPECT_EQ(Resources::Load<AudioClip>("Sounds/Tone"), clip);  // cached
    // Asked for with its extension, the clip still carries the bare name (the audio manager's key).
    auto* again = Resources::Load<AudioClip>("Sounds/Tone.wav");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->name(), "Tone");
    EXPECT_TRUE(Resources::Exists("Sounds/Tone"));
}

// Follows loadState() through the clip's life: format queries and playing without a device leave
// it Unloaded, and the first data() call makes it Loaded. The order of the steps matters, because
// one early data() call would decode the clip and void the checks before it.
TEST_F(AudioClipResources, ItsLengthIsKnownWithoutDecodingAndTheSamplesAtTheirFirstUse) {
    std::vector<int16_t> frames(3 * 4410);
    // The values run from -3000 to 3000 and repeat every 7, which does not divide evenly into 3
    // channels. Swapped channels or a shifted read would therefore show. The cast to int comes
    // before the subtraction because `i` is unsigned and would wrap below zero.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t(int(i % 7) * 1000 - 3000);
    Write("Sounds/Chord.wav", Riff({Fmt(1, 3, 44100, 16), Data(Pcm16(frames))}));
    auto* clip = Resources::Load<AudioClip>("Sounds/Chord");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->loadState(), AudioDataLoadState::Unloaded);
    EXPECT_FLOAT_EQ(clip->length(), 0.1f);
    EXPECT_EQ(clip->samples(), 4410);
    EXPECT_EQ(clip->channels(), 3);
    EXPECT_EQ(clip->frequency(), 44100);
    // Played without a sound device (headless), it lasts its length and is never decoded.
    SceneObject* o = SceneObject::Create("speaker");
    auto* source = o->AddComponent<AudioSource>();
    source->SetClip(Ref<AudioClip>(clip));
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(clip->loadState(), AudioDataLoadState::Unloaded);
    // A sound device reads the samples: decoded then, each one as the file holds it.
    const std::vector<float>& data = clip->data();
    EXPECT_EQ(clip->loadState(), AudioDataLoadState::Loaded);
    ASSERT_EQ(data.size(), frames.size());
    // Exact equality is right here: a 16-bit value divided by a power of two has no rounding in a
    // float.
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(data[i], float(frames[i]) / 32768.0f) << i;
    // The same address shows that a later call returns the stored samples and does not build a new
    // vector.
    EXPECT_EQ(&clip->data(), &data);  // once
}

// Writing to a clip that is not yet decoded must decode it first and then put the new values on
// top. Frame 1 becomes -0.75, while its neighbours keep 8192 / 32768 = 0.25 and -0.25 from the
// file. If the write only marked the clip as loaded, the neighbours would be lost.
TEST(AudioClipWav, DataWrittenBeforeTheFirstDecodeIsNotDecodedOver) {
    auto clip = AudioClip::FromWav(Riff({Fmt(1, 1, 8000, 16), Data(Pcm16({8192, 16384, -8192}))}), "x");
    ASSERT_EQ(clip->loadState(), AudioDataLoadState::Unloaded);
    ASSERT_TRUE(clip->SetData({-0.75f}, 1));
    EXPECT_EQ(clip->loadState(), AudioDataLoadState::Loaded);
    EXPECT_EQ(clip->data(), (std::vector<float>{0.25f, -0.75f, -0.25f}));
    // An offset outside the clip writes nothing.
    auto other = AudioClip::FromWav(Riff({Fmt(1, 1, 8000, 16), Data(Pcm16({8192}))}), "y");
    // The clip has one frame, so offset 1 is already past its end. The refused write must also
    // leave the file's samples to be decoded as usual.
    EXPECT_FALSE(other->SetData({0.5f}, 1));
    EXPECT_EQ(other->data(), (std::vector<float>{0.25f}));
}

TEST_F(AudioClipResources, BrokenFilesAreALoggedErrorAndNoClip) {
    const std::string full = Reference();
    const struct {
        const char* name;
        std::string bytes;
        // Looked for in the log in addition to the path, so that whoever reads the log learns
        // which file failed and why.
        const char* reason;
    } cases[] = {
        {"Cut", full.substr(0, full.size() * 3 / 5), "truncated"},
        {"Text", "[1, 2, 3]", "not a WAV file"},
        {"Empty", "", "not a WAV file"},
        {"Adpcm", Riff({Fmt(2, 1, 44100, 4, 1), Data("ab")}), "not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(std::string("Audio/") + c.name + ".wav", c.bytes);
        // Made anew for each case, so a message from an earlier file cannot satisfy this one's
        // checks.
        LogCapture log;
        EXPECT_EQ(Resources::Load<AudioClip>(std::string("Audio/") + c.name), nullptr);
        EXPECT_TRUE(
            log.HasPart(LogLevel::Error, std::string("Resources: cannot load 'Audio/") + c.name + "'"));
        EXPECT_TRUE(log.HasPart(LogLevel::Error, c.reason));
    }
}

// A clip loaded from a file keeps only its format: the samples are read from the file when first
// decoded, and must come out as a clip made from the same bytes in memory.
TEST_F(AudioClipResources, AClipReadFromItsFileDecodesAsFromTheSameBytesInMemory) {
    std::vector<WavCase> cases = FormatCases();
    // Chunk headers and the format past the part of the file read in one go.
    cases.push_back({"fmt and data after a long unknown chunk",
                     Riff({{"LIST", std::string(9001, 'l')},
                           Fmt(1, 2, 22050, 16),
                           Data(Pcm16({300, -300, 5, -5}))}),
                     2,
                     22050,
                     {300.0f / 32768.0f, -300.0f / 32768.0f, 5.0f / 32768.0f, -5.0f / 32768.0f}});
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new name for each case, so that no clip reads a file which a later case has
        // overwritten.
        const std::string rel = "Wav/case" + std::to_string(n++) + ".wav";
        Write(rel, c.file);
        std::unique_ptr<AudioClip> clip;
        ASSERT_NO_THROW(clip = AudioClip::FromWavFile(Resources::Root() + "/" + rel, "clip"));
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.frequency);
        EXPECT_EQ(clip->samples(), int(c.expected.size()) / c.channels);
        // A clip without samples has nothing to decode and is Loaded from the start. This has to
        // be checked before data(), which makes the others Loaded too.
        EXPECT_EQ(clip->loadState(),
                  c.expected.empty() ? AudioDataLoadState::Loaded : AudioDataLoadState::Unloaded);
        // Compared exactly, without a tolerance, since both ways must give the same floats. It
        // works for the NaN case too, because that sample has become 0 in both.
        ASSERT_EQ(clip->data(), AudioClip::FromWav(c.file, "mem")->data());
        EXPECT_EQ(clip->data().size(), c.expected.size());
        EXPECT_EQ(clip->loadState(), AudioDataLoadState::Loaded);
    }
}

TEST_F(AudioClipResources, AFileIsRefusedForTheSameReasonAsTheSameBytesInMemory) {
    const std::string full = Reference();
    std::vector<std::string> files = {"", "RIFF", "RIFX" + LE32(4) + "WAVE",
                                      Riff({Fmt(2, 1, 44100, 4, 1), Data("ab")}),
                                      Riff({{"LIST", std::string(5000, 'l')}, Data("ab")})};
    // The five files above come first, so in a failure's trace an index of 5 or more means the cut
    // to index - 5 bytes.
    for (std::size_t n = 0; n < full.size(); ++n) files.push_back(full.substr(0, n));  // every cut
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        std::string inMemory;
        try {
            AudioClip::FromWav(files[i], "x");
        } catch (const std::runtime_error& e) {
            inMemory = e.what();
        }
        // An empty message means that FromWav accepted the bytes, and there would be no reason to
        // compare with.
        ASSERT_FALSE(inMemory.empty());
        const std::string rel = "Bad/f" + std::to_string(i) + ".wav";
        Write(rel, files[i]);
        try {
            AudioClip::FromWavFile(Resources::Root() + "/" + rel, "x");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // The whole text must match, so FromWavFile cannot add the file's path to these
            // messages.
            EXPECT_EQ(std::string(e.what()), inMemory);
        }
    }
    // A path that cannot be read gives the same exception type as bad contents, so callers need
    // just one handler.
    EXPECT_THROW(AudioClip::FromWavFile(Resources::Root() + "/Bad/missing.wav", "x"), std::runtime_error);
    EXPECT_THROW(AudioClip::FromWavFile(Resources::Root() + "/Bad", "x"), std::runtime_error);  // a folder
}

// The clip keeps the format it read when it was made, and its samples are fetched later. If the
// file no longer fits that format at the first data() call, the clip must not throw or change its
// length. It logs the error and holds as many zeros as it had promised values.
TEST_F(AudioClipResources, AFileChangedOrGoneBeforeTheFirstDecodeIsALoggedErrorAndPlaysSilence) {
    const std::string before = Riff({Fmt(1, 1, 8000, 16), Data(Pcm16({8192, 16384, -8192}))});
    const struct {
        const char* label;
        std::string after;  // empty: the file is removed
    } cases[] = {
        {"other rate", Riff({Fmt(1, 1, 16000, 16), Data(Pcm16({8192, 16384, -8192}))})},
        {"fewer samples", Riff({Fmt(1, 1, 8000, 16), Data(Pcm16({8192}))})},
        {"no longer a WAV file", "not a sound"},
        {"removed", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string rel = "Changed/c" + std::to_string(n++) + ".wav";
        Write(rel, before);
        // Made from the good file, with data() not yet called, so the change below comes between
        // reading the format and decoding.
        auto clip = AudioClip::FromWavFile(Resources::Root() + "/" + rel, "Beep");
        if (c.after.empty())
            std::filesystem::remove(Resources::Root() + "/" + rel);
        else
            Write(rel, c.after);
        LogCapture log;
        EXPECT_EQ(clip->data(), std::vector<float>(3, 0.0f));
        EXPECT_TRUE(log.HasPart(LogLevel::Error, "AudioClip 'Beep': cannot read the samples"));
        // Loaded even after the failure. The frame count stays 3 too, also in the case where the
        // new file holds a single sample.
        EXPECT_EQ(clip->loadState(), AudioDataLoadState::Loaded);
        EXPECT_EQ(clip->samples(), 3);
    }
    // The same bytes written again read back as they were.
    Write("Changed/same.wav", before);
    auto clip = AudioClip::FromWavFile(Resources::Root() + "/Changed/same.wav", "Beep");
    // Writing the file again is not in itself a change that spoils the clip: with the same format
    // and samples it decodes normally.
    Write("Changed/same.wav", before);
    EXPECT_EQ(clip->data(), (std::vector<float>{0.25f, 0.5f, -0.25f}));
}

// --- clips made in code ---------------------------------------------------------------------------

TEST(AudioClipCreate, MakesASilentClipThatTakesData) {
    Engine::Reset();
    // 441 frames at 44100 a second last 0.01 seconds, and with two channels they hold 882 values.
    AudioClip* clip = AudioClip::Create("beep", 441, 2, 44100);
    EXPECT_EQ(clip->name(), "beep");
    EXPECT_EQ(clip->path(), "");
    EXPECT_FLOAT_EQ(clip->length(), 0.01f);
    ASSERT_EQ(clip->data().size(), 882u);
    for (float v : clip->data()) EXPECT_EQ(v, 0.0f);

    // The offset counts frames, so 440 in stereo starts at value 880. Two of the four values fit,
    // and the other two are dropped without making the call fail.
    EXPECT_TRUE(clip->SetData({0.5f, -0.5f, 3.0f, 0.25f}, 440));  // the last frame; extra values dropped
    EXPECT_FLOAT_EQ(clip->data()[880], 0.5f);
    EXPECT_FLOAT_EQ(clip->data()[881], -0.5f);
    // 441 is the first frame past the end. This and the negative offset are refused outright,
    // unlike data that starts inside the clip and runs over.
    EXPECT_FALSE(clip->SetData({1.0f}, 441));
    EXPECT_FALSE(clip->SetData({1.0f}, -1));
    // A single value is less than a stereo frame and is still accepted; it lands in the first
    // channel of frame 0.
    EXPECT_TRUE(clip->SetData({4.0f}, 0));
    EXPECT_FLOAT_EQ(clip->data()[0], 1.0f);  // kept in -1..1
    Engine::Reset();
}

TEST(AudioClipCreate, RefusesImpossibleClips) {
    EXPECT_THROW(AudioClip::Create("x", 0, 1, 44100), std::invalid_argument);
    EXPECT_THROW(AudioClip::Create("x", 10, 0, 44100), std::invalid_argument);
    EXPECT_THROW(AudioClip::Create("x", 10, 1, 0), std::invalid_argument);
    // 2^30 frames of 8 channels are 2^33 values, more than a 32-bit count can hold. Create must
    // refuse this before it tries to allocate.
    EXPECT_THROW(AudioClip::Create("x", 1 << 30, 8, 44100), std::invalid_argument);
}

TEST(AudioClipCreate, ClipsLiveUntilReleasedOrTheApplicationResets) {
    Engine::Reset();
    Ref<AudioClip> a(AudioClip::Create("a", 10, 1, 1000));
    Ref<AudioClip> b(AudioClip::Create("b", 10, 1, 1000));
    // Ref does not keep a clip alive: `a` turns false as soon as its clip is released, although
    // the Ref itself still exists. `b` shows that a release touches no other clip, until the reset
    // ends it as well.
    AudioClip::Release(a.Get());
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    Engine::Reset();
    EXPECT_FALSE(b);
}

// --- the game's own clips -------------------------------------------------------------------------

TEST(AudioClipContent, TheGameClipsLoadAsShortCleanMonoSounds) {
    Engine::Reset();
    // This test does not use the ContentDir fixture, so it registers the loaders and sets the root
    // itself before the first Load.
    RegisterBuiltinLoaders();
    Resources::SetRoot("");
    // The length limits are a range for each clip, so a sound can be edited a little without
    // touching the test. The names are not ASCII, so the loop also checks that such names pass
    // through Load and come back from name() unchanged.
    const struct {
        const char* name;
        float minSeconds, maxSeconds;
    } clips[] = {
        {"卡片移出", 0.15f, 0.4f}, {"卡片回位", 0.15f, 0.4f},     {"按钮", 0.04f, 0.15f},
        {"通关", 0.8f, 2.0f},      {"拼图连接正确", 0.25f, 0.6f}, {"卡通点击按钮", 0.08f, 0.25f},
    };
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto* clip = Resources::Load<AudioClip>(std::string("Audio/") + c.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        EXPECT_EQ(clip->name(), c.name);
        EXPECT_EQ(clip->channels(), 1);
        EXPECT_EQ(clip->frequency(), 44100);
        EXPECT_GE(clip->length(), c.minSeconds);
        EXPECT_LE(clip->length(), c.maxSeconds);
        // The loudest value in either direction. The lower limit catches a file that is silent or
        // nearly so.
        float peak = 0;
        for (float v : clip->data()) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(peak, 0.99f);  // headroom, no clipping
        // Faded in and out: no click at either end.
        EXPECT_LT(std::abs(clip->data().front()), 0.01f);
        // The clips are mono, so the first and last values are the first and last frames. Both
        // must be under a hundredth of full scale.
        EXPECT_LT(std::abs(clip->data().back()), 0.01f);
    }
    Engine::Reset();
}

}  // namespace
