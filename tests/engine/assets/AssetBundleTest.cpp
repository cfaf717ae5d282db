/*
 * Checks asset bundles from bytes to live objects: the layout that Encode writes, loading and
 * unloading, the refusal of damaged files, and loads that finish at the end of a frame. The
 * helpers at the top build and patch raw bytes with their own checksum and integer code, so the
 * format is not tested against itself. The fixture gives each test a reset engine and a temporary
 * folder; a test writes a bundle there, loads it by path and asks it for assets by name and class.
 * Failed loads show up as null plus a captured log message, and Ref handles reveal when an object
 * has been destroyed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AssetBundle.h"
#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "scene/Engine.h"
#include "sound/AudioClip.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

/// CRC-32 (IEEE), bit by bit: an independent check of the checksum the format documents.
uint32_t Crc(const std::string& s, std::size_t n) {
    // The register starts with all bits set and is inverted at the end, as the standard CRC-32
    // requires; starting from zero would make leading zero bytes invisible.
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= static_cast<uint8_t>(s[i]);
        // Subtracting the low bit from zero gives a mask: 1 becomes 0xFFFFFFFF and 0 stays 0, so
        // the polynomial is mixed in only when the bit shifted out was set.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Reads little-endian: the bytes 02 00 00 00 give 2. The cast to uint8_t matters where char is
// signed, because a byte such as 0xFF would otherwise sign-extend over the higher bits. The caller
// must make sure that four bytes exist from `at` on.
uint32_t ReadU32(const std::string& s, std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(s[at + i])) << (8 * i);
    return v;
}

// Overwrites four bytes in place, lowest first, so the string keeps its length and later offsets
// still hold.
void PutU32(std::string& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// Replaces the trailing checksum so a crafted file passes it.
void Reseal(std::string& s) { PutU32(s, s.size() - 4, Crc(s, s.size() - 4)); }

/// A one-channel 16-bit PCM WAV file of `frames` silent frames at 8000 Hz.
std::string Wav(int frames) {
    std::string d;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        d.push_back(static_cast<char>(v & 0xFF));
        d.push_back(static_cast<char>(v >> 8));
    };
    // Two bytes a frame: 80 frames make 160 bytes of data.
    const uint32_t dataSize = static_cast<uint32_t>(frames) * 2;
    d += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    u32(36 + dataSize);
    d += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);
    u32(8000);
    // Bytes per second: 8000 frames of 2 bytes. It has to agree with the rate, channel and
    // bit-depth fields around it.
    u32(16000);
    u16(2);
    u16(16);
    d += "data";
    u32(dataSize);
    d.append(dataSize, '\0');
    return d;
}

const char* kFist = R"({"name": "Fist", "tag": "Fist", "position": [1, 2, 3]})";

class AssetBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        // A folder of its own: test cases may run in parallel processes.
        const char* tmp = std::getenv("FISTWAVE_TEST_TMP");
        const fs::path root = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string pattern = (root / "asset-bundle-XXXXXX").string();
        // mkdtemp replaces the six X characters in the buffer itself, so it needs a writable
        // string, and `pattern` holds the real folder name only after the call.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root.string());
        dir = pattern;
    }
    void TearDown() override {
        // Loaded bundles and their assets go before the folder they were read from.
        Engine::Reset();
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string WriteBytes(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement; the
        // file is complete before its path is returned.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    // One entry for each kind of asset the tests load. The mixed case in "Config/Levels" lets the
    // tests tell the stored spelling from the requested one.
    static std::vector<AssetBundleEntry> Entries() {
        return {{"prefabs/fist", ".json", kFist},
                {"Config/Levels", ".txt", "level 1\nlevel 2\n"},
                {"audio/click", ".wav", Wav(80)}};
    }
    std::string WriteGood(const std::string& name = "good.bundle") const {
        std::string error;
        // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(AssetBundle::WriteFile(Path(name), "game-assets", Entries(), &error)) << error;
        return Path(name);
    }
    fs::path dir;
};

// ---- the format ----------------------------------------------------------------------------------

TEST_F(AssetBundleTest, EncodedBytesFollowTheDocumentedLayout) {
    // The smallest useful bundle, so that each offset can be added up by hand: 8 bytes of magic,
    // version at 8, name length at 12, name at 16, asset count at 18. The entry follows from 22
    // with its name, extension and data, each behind its length, and ends at 46, where the
    // checksum starts.
    const std::string b = AssetBundle::Encode("ab", {{"x", ".txt", "hey"}});
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(b.substr(0, 8), "FWBUNDLE");
    EXPECT_EQ(ReadU32(b, 8), 1u);
    EXPECT_EQ(ReadU32(b, 12), 2u);
    EXPECT_EQ(b.substr(16, 2), "ab");
    EXPECT_EQ(ReadU32(b, 18), 1u);  // count
    EXPECT_EQ(ReadU32(b, 22), 1u);
    EXPECT_EQ(b.substr(26, 1), "x");
    EXPECT_EQ(ReadU32(b, 27), 4u);
    EXPECT_EQ(b.substr(31, 4), ".txt");
    EXPECT_EQ(ReadU32(b, 35), 3u);  // u64 size, low half
    EXPECT_EQ(ReadU32(b, 39), 0u);
    EXPECT_EQ(b.substr(43, 3), "hey");
    ASSERT_EQ(b.size(), 50u);
    // The checksum covers every byte before it, the magic included.
    EXPECT_EQ(ReadU32(b, 46), Crc(b, 46));
    EXPECT_EQ(Crc("123456789", 9), 0xCBF43926u) << "the test's own CRC is the standard one";
}

TEST_F(AssetBundleTest, EncodeRefusesNamesThatDifferOnlyInCase) {
    EXPECT_THROW(AssetBundle::Encode("ab", {{"Fist", ".txt", "a"}, {"fist", ".txt", "b"}}),
                 std::invalid_argument);
    EXPECT_THROW(AssetBundle::Encode(std::string(70000, 'n'), {}), std::invalid_argument);
    std::string error;
    // The same clash through WriteFile comes back as false with a message instead of an exception.
    EXPECT_FALSE(AssetBundle::WriteFile(Path("dup"), "ab", {{"a", ".txt", ""}, {"A", ".txt", ""}}, &error));
    EXPECT_FALSE(error.empty());
}

// ---- loading -------------------------------------------------------------------------------------

TEST_F(AssetBundleTest, LoadsNamedAssetsOfEachKind) {
    LogCapture log;
    AssetBundle* b = AssetBundle::LoadFromFile(WriteGood());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), "game-assets");
    EXPECT_EQ(b->GetAllAssetNames(),
              (std::vector<std::string>{"prefabs/fist", "Config/Levels", "audio/click"}));

    auto* fist = b->LoadAsset<SceneObject>("Prefabs/FIST");
    ASSERT_NE(fist, nullptr) << "names are matched ignoring case";
    EXPECT_EQ(fist->name(), "Fist");
    EXPECT_EQ(fist->tag(), "Fist");
    EXPECT_TRUE(fist->IsTemplate());
    EXPECT_EQ(b->LoadAsset<SceneObject>("prefabs/fist"), fist) << "decoded once, then cached";
    auto* fistText = b->LoadAsset<TextAsset>("prefabs/fist");
    ASSERT_NE(fistText, nullptr) << "a .json entry is also readable as data";
    EXPECT_EQ(fistText->text, kFist);

    auto* levels = b->LoadAsset<TextAsset>("config/levels");
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->text, "level 1\nlevel 2\n");
    // The asset's name is the last part of the stored path in its stored case, although the
    // request was in lower case.
    EXPECT_EQ(levels->name(), "Levels");

    auto* clip = b->LoadAsset<AudioClip>("audio/click");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), 80);
    EXPECT_EQ(clip->frequency(), 8000);

    EXPECT_EQ(b->LoadAsset<AudioClip>("config/levels"), nullptr) << "wrong class";
    EXPECT_EQ(b->LoadAsset("nothing"), nullptr);
    // Asking for the wrong class or an unknown name above gave null without logging an error;
    // callers may probe for assets.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    SceneObject* live = Instantiate(*fist);
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(live->IsTemplate());
    EXPECT_EQ(live->transform().position(), (Vector3{1, 2, 3}));
}

TEST_F(AssetBundleTest, SameFileGivesSameBundleUntilUnloaded) {
    const std::string file = WriteGood();
    AssetBundle* b = AssetBundle::LoadFromFile(file);
    ASSERT_NE(b, nullptr);
    // The path is spelled differently but leads to the same file, so a bundle that is already
    // loaded must be recognised by more than its path text.
    EXPECT_EQ(AssetBundle::LoadFromFile(dir.string() + "/./good.bundle"), b);
    Ref<AssetBundle> bundleRef(b);
    Ref<TextAsset> text(b->LoadAsset<TextAsset>("config/levels"));
    ASSERT_TRUE(text);

    b->Unload(true);
    EXPECT_FALSE(bundleRef);
    EXPECT_FALSE(text) << "Unload(true) takes the decoded assets along";
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    // Unloading also has to drop the file from the loaded set, or this call would hand back the
    // destroyed bundle.
    AssetBundle* again = AssetBundle::LoadFromFile(file);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->LoadAsset<TextAsset>("config/levels"), nullptr);
}

TEST_F(AssetBundleTest, UnloadKeepingAssetsAndUnloadingOneAsset) {
    AssetBundle* b = AssetBundle::LoadFromFile(WriteGood());
    ASSERT_NE(b, nullptr);
    Ref<SceneObject> fist(b->LoadAsset<SceneObject>("prefabs/fist"));
    Ref<TextAsset> levels(b->LoadAsset<TextAsset>("config/levels"));
    ASSERT_TRUE(fist && levels);

    // The release names no bundle, yet the bundle must forget the asset: a cached pointer left
    // behind would be returned by the next LoadAsset after its object is gone.
    EXPECT_TRUE(AssetBundle::ReleaseAsset(levels.Get()));
    EXPECT_FALSE(levels);
    EXPECT_FALSE(AssetBundle::ReleaseAsset(nullptr));
    auto* reloaded = b->LoadAsset<TextAsset>("config/levels");
    ASSERT_NE(reloaded, nullptr) << "an unloaded asset is decoded again on request";
    EXPECT_EQ(reloaded->text, "level 1\nlevel 2\n");

    b->Unload(false);
    EXPECT_TRUE(fist) << "Unload(false) leaves decoded assets alive";
    EXPECT_EQ(fist->name(), "Fist");
    // Assets kept by Unload(false) no longer have a bundle to release them; the engine reset ends
    // them.
    Engine::Reset();
    EXPECT_FALSE(fist);
}

TEST_F(AssetBundleTest, TemplateDestroyedBehindTheBundleIsNotFreedTwice) {
    AssetBundle* b = AssetBundle::LoadFromFile(WriteGood());
    ASSERT_NE(b, nullptr);
    SceneObject* fist = b->LoadAsset<SceneObject>("prefabs/fist");
    ASSERT_NE(fist, nullptr);
    DestroyImmediate(fist);  // a template goes at once
    // Unlike an asset given back through ReleaseAsset, a template destroyed directly is not
    // decoded again: the request yields null.
    EXPECT_EQ(b->LoadAsset<SceneObject>("prefabs/fist"), nullptr);
    b->Unload(true);  // ASan reports a second free here if the bundle still owned it
}

TEST_F(AssetBundleTest, UndecodableEntryIsLoggedAndYieldsNull) {
    LogCapture log;
    const std::string file = Path("bad-entry.bundle");
    ASSERT_TRUE(
        AssetBundle::WriteFile(file, "x", {{"broken", ".json", "{ not json"}, {"noise", ".wav", "RIFFxx"}}));
    AssetBundle* b = AssetBundle::LoadFromFile(file);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->LoadAsset<SceneObject>("broken"), nullptr);
    EXPECT_EQ(b->LoadAsset<AudioClip>("noise"), nullptr);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "cannot load 'broken'"));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "cannot load 'noise'"));
    auto* text = b->LoadAsset<TextAsset>("broken");
    ASSERT_NE(text, nullptr) << "the raw data stays readable";
    EXPECT_EQ(text->text, "{ not json");
}

// ---- refused files -------------------------------------------------------------------------------

TEST_F(AssetBundleTest, EveryTruncationIsRefusedWithAMessage) {
    const std::string good = AssetBundle::Encode("game-assets", Entries());
    // Covers each length from the empty file up to one byte short of the whole. The capture is
    // made anew in each round, so the count of one error belongs to that length alone.
    for (std::size_t n = 0; n < good.size(); ++n) {
        LogCapture log;
        const std::string file = WriteBytes("cut.bundle", good.substr(0, n));
        EXPECT_EQ(AssetBundle::LoadFromFile(file), nullptr) << n << " bytes";
        ASSERT_EQ(log.Count(LogLevel::Error), 1u) << n << " bytes";
        EXPECT_TRUE(log.HasPart(LogLevel::Error, "cut.bundle")) << n << " bytes";
    }
}

TEST_F(AssetBundleTest, ForeignAndDamagedFilesAreRefusedWithTheirReason) {
    const std::string good = AssetBundle::Encode("game-assets", Entries());
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string wrongVersion = good;
    // Resealed after the edit, as are the crafted files below, so the refusal comes from the
    // changed field and not from the checksum.
    PutU32(wrongVersion, 8, 2);
    Reseal(wrongVersion);
    std::string flipped = good;
    // Flips a single bit and leaves the old checksum in place, which is exactly what the checksum
    // has to catch.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x40);
    std::string hugeCount = AssetBundle::Encode("x", {});
    // Claims 4294967295 assets in a file that holds none; the reader has to run into the end of
    // the data rather than trust the number.
    PutU32(hugeCount, 17, 0xFFFFFFFFu);  // the count after the 1-byte name
    Reseal(hugeCount);
    std::string hugeName = AssetBundle::Encode("x", {{"a", ".txt", "b"}});
    PutU32(hugeName, 21, 0x7FFFFFFFu);  // the first asset's name length
    Reseal(hugeName);
    std::string dupNames = AssetBundle::Encode("x", {{"aa", ".txt", "1"}, {"bb", ".txt", "2"}});
    // Encode refuses names that differ only in case, so the clash is patched in afterwards. "AA"
    // is as long as "bb", which keeps the length fields valid.
    dupNames.replace(dupNames.find("bb"), 2, "AA");
    Reseal(dupNames);
    const Case cases[] = {
        {"empty", "", "is not an asset bundle"},
        {"json", kFist, "is not an asset bundle"},
        {"wav", Wav(10), "is not an asset bundle"},
        {"version", wrongVersion, "unsupported version 2"},
        {"flipped", flipped, "checksum"},
        {"trailing", good + "x", "after its end"},
        {"hugeCount", hugeCount, "truncated"},
        {"hugeName", hugeName, "too long"},
        {"dupNames", dupNames, "twice"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(AssetBundle::LoadFromFile(WriteBytes(std::string(c.name) + ".bundle", c.bytes)), nullptr)
            << c.name;
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << c.name;
        EXPECT_TRUE(log.HasPart(LogLevel::Error, c.reason)) << c.name;
    }
    LogCapture log;
    EXPECT_EQ(AssetBundle::LoadFromFile(Path("missing.bundle")), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile(dir.string()), nullptr) << "a folder";
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "cannot read"));
    // None of the refused files may stay behind in the list of loaded bundles.
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// ---- asynchronous loads ----------------------------------------------------------------------------

TEST_F(AssetBundleTest, AsyncLoadCompletesAtEndOfFrameAndRunsHandlersInOrder) {
    LogCapture log;
    auto req = AssetBundle::LoadFromFileAsync(WriteGood());
    std::vector<std::string> calls;
    req->AddCompleted([&](AssetBundleCreateRequest& r) {
        calls.push_back(r.assetBundle() ? "first:" + r.assetBundle()->name() : "first:null");
        // Thrown on purpose: the error must be logged while the second handler still runs and the
        // request still counts as done.
        throw std::runtime_error("handler boom");
    });
    req->AddCompleted([&](AssetBundleCreateRequest&) { calls.push_back("second"); });
    EXPECT_FALSE(req->isDone());
    EXPECT_EQ(req->assetBundle(), nullptr);
    // The request stays pending, with no bundle, until a frame has run.
    Engine::Frame(1.0 / 60);
    EXPECT_TRUE(req->isDone());
    ASSERT_NE(req->assetBundle(), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"first:game-assets", "second"}));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "handler boom"));
    req->AddCompleted([&](AssetBundleCreateRequest&) { calls.push_back("late"); });
    EXPECT_EQ(calls.back(), "late") << "a handler added after completion runs at once";
}

TEST_F(AssetBundleTest, AsyncLoadOfABadFileCompletesWithoutBundle) {
    LogCapture log;
    // Nine bytes: the full magic and one byte of the four-byte version, so the file is recognised
    // as a bundle and then found too short.
    auto req = AssetBundle::LoadFromFileAsync(WriteBytes("junk.bundle", "FWBUNDLE\x01"));
    bool called = false;
    // The handler runs for a failed load too and already sees the request as done; a null bundle
    // is how it learns of the failure.
    req->AddCompleted([&](AssetBundleCreateRequest& r) { called = r.isDone() && !r.assetBundle(); });
    Engine::Frame(1.0 / 60);
    EXPECT_TRUE(called);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "truncated"));
}

}  // namespace
