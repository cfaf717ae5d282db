/*
 * Checks the way from PNG bytes and a JSON sidecar to Texture and Sprite assets. A small image
 * built in memory, whose colours follow from their coordinates, goes straight into
 * Texture::FromPng or is written to a content folder and loaded through Resources. A texture takes
 * its size from the header at load and decodes its pixels at first use, so the tests keep apart
 * faults thrown at load and faults logged at decoding. The last test runs the same loading over a
 * sheet of the real content folder.
 */
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "assets/Template.h"
#include "base/Log.h"
#include "canvas/Image.h"
#include "canvas/UIComponents.h"
#include "render/Sprite.h"
#include "scene/SceneObject.h"
#include "scene/Transform.h"
#include "render/Texture.h"
#include "scene/Engine.h"
#include "support/ContentDir.h"

using namespace platform;

namespace {

// Width and height differ so that swapping them shows. They also keep Expected within a byte: the
// largest values are 5 * 40 = 200 and 3 * 60 = 180. The sidecar's rectangles and the "6x4" in an
// expected error message depend on these numbers.
constexpr int kW = 6, kH = 4;

// The colour the test image has at column x, row `top` counted from the top (as PNG stores rows).
Color32 Expected(int x, int top) { return {uint8_t(x * 40), uint8_t(top * 60), 7, uint8_t(255 - x)}; }

// Write callback for stb: ctx is the std::string that TestPng passes in. It appends rather than
// assigns, so the result is right even if the encoder delivers the file in several pieces.
void Append(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), std::size_t(size));
}

// Encodes the Expected colours as an RGBA PNG held in a string. Rows go in top first, as the
// encoder wants them, which is why tests reading through GetPixel have to flip y.
std::string TestPng() {
    std::vector<uint8_t> px;
    for (int top = 0; top < kH; ++top)
        for (int x = 0; x < kW; ++x) {
            Color32 c = Expected(x, top);
            // Four bytes per pixel with no padding between rows, so the row stride handed to the
            // encoder is kW * 4 = 24 bytes.
            px.insert(px.end(), {c.r, c.g, c.b, c.a});
        }
    std::string png;
    // The encoder returns 0 on failure. Throwing ends the calling test there instead of letting it
    // run on an empty string.
    if (!stbi_write_png_to_func(Append, &png, kW, kH, 4, px.data(), kW * 4)) throw std::runtime_error("png");
    return png;
}

// Sprite "a" leaves out pivot and scale so that the defaults get tested. Sprite "b" sets both and
// touches the right and top edges exactly (2 + 4 = 6, 1 + 3 = 4), so a bounds check that is one
// too strict would refuse it.
const char* kSidecar = R"({"sprites": [
  {"name": "a", "rect": [0, 0, 2, 2]},
  {"name": "b", "rect": [2, 1, 4, 3], "pivot": [0, 1], "pixelsPerUnit": 50}
]})";

TEST(Texture, DecodesPngToRgbaRowsFromTheBottom) {
    auto tex = Texture::FromPng(TestPng(), "t");
    ASSERT_EQ(tex->width(), kW);
    ASSERT_EQ(tex->height(), kH);
    ASSERT_EQ(tex->pixels().size(), std::size_t(kW * kH * 4));
    // Texture rows count from the bottom, the helper's from the top: y = 0 must hold the colours
    // of top = 3.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_EQ(tex->GetPixel(x, y), Expected(x, kH - 1 - y)) << x << "," << y;
    // Coordinates outside the image give a default colour instead of throwing or wrapping round.
    // Column kW is the first one past the right edge.
    EXPECT_EQ(tex->GetPixel(kW, 0), Color32());
    EXPECT_EQ(tex->GetPixel(0, -1), Color32());
}

// A PNG header declaring the given size; the decoder must refuse it from the header alone.
std::string PngHeader(uint32_t w, uint32_t h) {
    // PNG stores integers with the most significant byte first, so 9000 (0x2328) becomes 00 00 23
    // 28.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
    };
    // The literals holding NUL bytes need their explicit lengths, or they would end at the first
    // NUL. 13 is the size of the IHDR data: two 4-byte sizes and five single bytes, here starting
    // with bit depth 8 and colour type 6 (RGBA). The checksum is just zero, so the expected size
    // message has to come without a valid one.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x06\0\0\0", 5) + be32(0);
}

// The test image with its image data damaged (the zlib stream's header) or left out, its header
// and chunk layout intact.
std::string DamagedImageData(bool leaveOut) {
    std::string png = TestPng();
    // A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. The search
    // finds the type, so the chunk itself starts four bytes earlier.
    const std::size_t idat = png.find("IDAT");
    if (idat == std::string::npos || idat < 4) throw std::runtime_error("no IDAT");
    const std::size_t at = idat - 4;
    // Each byte passes through uint8_t first because char may be signed: a byte of 0x80 or more
    // would otherwise be sign-extended and spoil the sum.
    const std::size_t length = (std::size_t(uint8_t(png[at])) << 24) |
                               (std::size_t(uint8_t(png[at + 1])) << 16) |
                               (std::size_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    // Removes the whole chunk; the 12 covers its length, type and checksum fields. With 50 bytes
    // of data, 62 bytes go.
    if (leaveOut) return png.erase(at, 12 + length);
    // The data begins right after the type, and its first two bytes are the zlib header. 0xff
    // names a compression method other than deflate, so decoding must fail, while the chunk's
    // length still leads to the next chunk.
    png[idat + 4] = '\xff';
    png[idat + 5] = '\xff';
    return png;
}

// Every case must throw from FromPng itself, before any pixel is asked for. The reason is only a
// part of the message, so the rest of the wording may change. The "signature only" case keeps the
// 8 bytes every PNG starts with, and "no end" drops the last 12, which are the empty IEND chunk.
TEST(Texture, CorruptPngsAreRefusedWithAReason) {
    const std::string good = TestPng();
    const struct {
        const char* label;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a PNG file"},
        {"text", "definitely not an image", "not a PNG file"},
        {"wav", "RIFF\x04\0\0\0WAVE", "not a PNG file"},
        {"signature only", good.substr(0, 8), "PNG: "},
        {"cut in half", good.substr(0, good.size() / 2), "PNG: "},
        {"larger than we accept", PngHeader(9000, 9000), "outside 1..8192"},
        {"larger than the decoder accepts", PngHeader(100000, 100000), "PNG: "},
        {"zero width", PngHeader(0, 10), "PNG: "},
        // Refused at the load although the header is sound: nothing to decode, or cut short.
        {"no image data", DamagedImageData(true), "PNG: no image data"},
        {"no end", good.substr(0, good.size() - 12), "PNG: the file is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            Texture::FromPng(c.bytes, "x");
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(Texture, PixelsAreDecodedAtTheirFirstUseAndUndecodableOnesAreALoggedErrorThen) {
    {
        auto good = Texture::FromPng(TestPng(), "good");
        // Reading decoded() must not itself start the decoding, and neither must width() below;
        // GetPixel is the first call that does.
        EXPECT_FALSE(good->decoded());
        EXPECT_EQ(good->width(), kW);  // from the header
        // Row 0 is the bottom one, so the expected colour is that of top = 3: red 40, green 180,
        // blue 7, alpha 254.
        EXPECT_EQ(good->GetPixel(1, 0), Expected(1, kH - 1));
        EXPECT_TRUE(good->decoded());
    }
    {
        LogCapture log;
        auto tex = Texture::FromPng(DamagedImageData(false), "broken");
        EXPECT_EQ(tex->width(), kW);
        EXPECT_EQ(tex->height(), kH);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);  // nothing wrong is known before the pixels are read
        // This first access to the pixels triggers the decoding, and with it the single error
        // counted next.
        const std::vector<uint8_t>& px = tex->pixels();
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.HasPart(LogLevel::Error, "Texture 'broken': cannot decode its pixels (PNG: "));
        // Transparent black of the header's size, and the error is not repeated.
        ASSERT_EQ(px.size(), std::size_t(kW * kH * 4));
        EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(tex->GetPixel(0, 0), Color32());
        // GetPixel after the failure must use the blank pixels already there. A second attempt at
        // decoding would raise the count to 2.
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    }
}

TEST(Texture, CutOrDamagedFilesNeverCrash) {
    const std::string good = TestPng();
    // Tries every proper prefix of the file, from no bytes to all but the last. Either outcome is
    // fine, a runtime_error or a texture, but a texture must have a pixel buffer of its full size.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // The prefix is copied into a buffer of its own length. A view into the full PNG would let
        // a read past the cut find the real bytes and go unnoticed. At n = 0 the view is empty and
        // its pointer may be null.
        std::vector<char> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        try {
            auto t = Texture::FromPng(std::string_view(cut.data(), cut.size()), "x");
            EXPECT_EQ(t->pixels().size(), std::size_t(t->width()) * std::size_t(t->height()) * 4);
        } catch (const std::runtime_error&) {
        }
    }
    // A fixed seed makes all 500 damaged files the same on each run, so a failure can be repeated.
    uint32_t s = 99;
    for (int round = 0; round < 500; ++round) {
        std::string f = good;
        // The unsigned arithmetic wraps at 32 bits by design. From 99 the first value is
        // 1178692198, whose top byte is 70, so the first round writes 'F'.
        s = s * 1664525u + 1013904223u;
        // Overwrites one byte behind the 8-byte signature; damage to the signature would only
        // repeat the "not a PNG file" case. The position skips the low 8 bits, the least random
        // ones in a generator of this kind.
        f[8 + (s >> 8) % (f.size() - 8)] = char(s >> 24);
        try {
            auto t = Texture::FromPng(f, "x");
            // Compared with the texture's own size, not kW and kH, since the changed byte may lie
            // in the header's width or height.
            EXPECT_EQ(t->pixels().size(), std::size_t(t->width()) * std::size_t(t->height()) * 4);
        } catch (const std::runtime_error&) {
        }
    }
}

// Gives the tests below their suite name; Write comes from the base class.
class SpriteSheet : public testsupport::ContentDir {};

TEST_F(SpriteSheet, LoadAllGivesTheTextureThenTheSpritesInFileOrder) {
    Write("Sheets/s.png", TestPng());
    Write("Sheets/s.json", kSidecar);

    std::vector<Asset*> all = Resources::LoadAll<Asset>("Sheets/s");
    // At least three, not exactly: other assets may follow the sheet's own, and the loop further
    // down only checks that they are neither sprites nor textures.
    ASSERT_GE(all.size(), 3u);
    auto* tex = dynamic_cast<Texture*>(all[0]);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->name(), "s");
    EXPECT_EQ(tex->path(), "Sheets/s");
    ASSERT_NE(dynamic_cast<Sprite*>(all[1]), nullptr);
    ASSERT_NE(dynamic_cast<Sprite*>(all[2]), nullptr);
    EXPECT_EQ(all[1]->name(), "a");
    EXPECT_EQ(all[2]->name(), "b");
    for (std::size_t i = 3; i < all.size(); ++i) {  // nothing else of the sheet follows
        EXPECT_EQ(dynamic_cast<Sprite*>(all[i]), nullptr);
        EXPECT_EQ(dynamic_cast<Texture*>(all[i]), nullptr);
    }

    auto sprites = Resources::LoadAll<Sprite>("Sheets/s");
    ASSERT_EQ(sprites.size(), 2u);
    // Pointers are compared, not contents: a second load must hand out the same objects, not
    // copies.
    EXPECT_EQ(sprites[0], all[1]);
    EXPECT_EQ(sprites[1], all[2]);
    EXPECT_EQ(Resources::LoadAll<Texture>("Sheets/s"), std::vector<Texture*>{tex});
    // Without a name after the path, the first sprite in file order is the one returned.
    EXPECT_EQ(Resources::Load<Sprite>("Sheets/s"), sprites[0]);
    EXPECT_EQ(Resources::Load<Texture>("Sheets/s"), tex);
}

TEST_F(SpriteSheet, AHashNamesOneSpriteOfTheSheet) {
    Write("Sheets/s.png", TestPng());
    Write("Sheets/s.json", kSidecar);
    auto sprites = Resources::LoadAll<Sprite>("Sheets/s");
    ASSERT_EQ(sprites.size(), 2u);
    // Starts only after the sheet has loaded, so the zero errors checked at the end concern the
    // lookups alone.
    LogCapture log;
    EXPECT_EQ(Resources::Load<Sprite>("Sheets/s#a"), sprites[0]);
    EXPECT_EQ(Resources::Load<Sprite>("Sheets/s#b"), sprites[1]);
    // A slash at the front or just before the # is ignored.
    EXPECT_EQ(Resources::Load<Sprite>("/Sheets/s/#b"), sprites[1]);
    // The texture is named after the file; asked as a texture, the name finds it.
    EXPECT_EQ(Resources::Load<Texture>("Sheets/s#s"), Resources::Load<Texture>("Sheets/s"));
    // Names that are not there, not whole names, or names in a folder rather than a file give
    // nothing, and never the first sprite.
    for (const char* path : {"Sheets/s#", "Sheets/s#c", "Sheets/s#A", "Sheets/s#a ", "Sheets/s##a",
                             "Sheets/s#a#b", "Sheets/none#a", "#a", "#", "/#a", "Sheets#a", "Sheets/#b", "Sheets/s#s"}) {
        SCOPED_TRACE(path);
        // A miss is a plain null. The list covers an empty name, wrong case, a trailing space, a
        // second #, a folder instead of a file, and the texture's name asked for as a sprite.
        EXPECT_EQ(Resources::Load<Sprite>(path), nullptr);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// A template names a sprite of a sheet through {"asset": "sheet#name"}; a bad name is a logged
// error and leaves the field empty.
TEST_F(SpriteSheet, TemplatesNameSpritesOfASheet) {
    Write("Sheets/s.png", TestPng());
    Write("Sheets/s.json", kSidecar);
    Write("UI/Pic.json", R"({"name": "Pic", "components": [
        {"type": "Image", "fields": {"sprite": {"asset": "Sheets/s#b"}}}],
      "children": [{"name": "Bad", "components": [
        {"type": "Image", "fields": {"sprite": {"asset": "Sheets/s#nope"}}}]}]})");
    auto sprites = Resources::LoadAll<Sprite>("Sheets/s");
    ASSERT_EQ(sprites.size(), 2u);
    // Has to come before the template is loaded, as the template refers to its component only by
    // the type string "Image".
    RegisterUIComponents();
    LogCapture log;
    auto* tpl = Resources::Load<SceneObject>("UI/Pic");
    // One bad reference must not sink the template: it still loads, and only the field in question
    // stays empty.
    ASSERT_NE(tpl, nullptr);
    SceneObject* o = Instantiate(*tpl);
    ASSERT_NE(o, nullptr);
    auto* image = o->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite().TryGet(), sprites[1]);
    Transform* bad = o->transform().Find("Bad");
    ASSERT_NE(bad, nullptr);
    ASSERT_NE(bad->gameObject().GetComponent<Image>(), nullptr);
    // The child keeps its Image component; only the sprite handle inside it is null.
    EXPECT_FALSE(bad->gameObject().GetComponent<Image>()->sprite());
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "no asset 'Sheets/s#nope'"));
}

TEST_F(SpriteSheet, SpritesCarryTheirRectanglePivotAndScale) {
    Write("Sheets/s.png", TestPng());
    Write("Sheets/s.json", kSidecar);
    auto sprites = Resources::LoadAll<Sprite>("Sheets/s");
    ASSERT_EQ(sprites.size(), 2u);
    const Sprite& a = *sprites[0];
    const Sprite& b = *sprites[1];
    Texture* tex = Resources::Load<Texture>("Sheets/s");
    EXPECT_EQ(a.texture().TryGet(), tex);
    EXPECT_EQ(b.texture().TryGet(), tex);
    EXPECT_EQ(a.path(), "Sheets/s");

    EXPECT_EQ(a.rect(), Rect(0, 0, 2, 2));
    // The sidecar gives "a" neither pivot nor scale, so this checks the defaults: the centre, and
    // 100 pixels per unit.
    EXPECT_EQ(a.normalizedPivot(), Vector2(0.5f, 0.5f));
    // pivot() is in pixels: 0.5 of a 2x2 rectangle is (1, 1).
    EXPECT_EQ(a.pivot(), Vector2(1, 1));
    EXPECT_EQ(a.pixelsPerUnit(), 100.0f);

    EXPECT_EQ(b.rect(), Rect(2, 1, 4, 3));
    // The sidecar's [0, 1] multiplied by the 4x3 size gives (0, 3).
    EXPECT_EQ(b.pivot(), Vector2(0, 3));  // pixels from the rectangle's bottom-left corner
    EXPECT_EQ(b.pixelsPerUnit(), 50.0f);
    // Size in world units is the rectangle divided by the scale: 4 / 50 = 0.08 and 3 / 50 = 0.06.
    EXPECT_FLOAT_EQ(b.size().x, 0.08f);
    EXPECT_FLOAT_EQ(b.size().y, 0.06f);
    // The rectangle's origin is the texture's bottom-left: b starts on the second row from the bottom.
    EXPECT_EQ(tex->GetPixel(int(b.rect().x), int(b.rect().y)), Expected(2, kH - 2));
}

TEST_F(SpriteSheet, APngWithoutSidecarIsATextureAlone) {
    Write("Pictures/p.png", TestPng());
    LogCapture log;
    EXPECT_NE(Resources::Load<Texture>("Pictures/p"), nullptr);
    EXPECT_EQ(Resources::Load<Sprite>("Pictures/p"), nullptr);
    // Exactly one asset here, and the missing sprite counts as an ordinary miss, not an error.
    EXPECT_EQ(Resources::LoadAll<Asset>("Pictures/p").size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(SpriteSheet, UnloadingTheTextureLeavesSpritesWithANullTexture) {
    Write("Sheets/s.png", TestPng());
    Write("Sheets/s.json", kSidecar);
    Sprite* a = Resources::Load<Sprite>("Sheets/s");
    ASSERT_NE(a, nullptr);
    // Only the texture is unloaded, so the sprite pointer stays valid while its handle to the
    // texture goes null.
    Resources::UnloadAsset(Resources::Load<Texture>("Sheets/s"));
    EXPECT_FALSE(a->texture());
    // Using the dead handle throws before anything of the destroyed texture is touched.
    EXPECT_THROW(a->texture()->width(), MissingReferenceError);
}

// One fault anywhere refuses the whole sheet: the "no name" case has a good first sprite, yet
// nothing may load. Each case gets its own path from its position in the table, and the "sidecar
// not json" case expects "bad2.json", so it must stay third. In the case "rect leaves the
// texture", 4 + 4 = 8 exceeds the width 6 and 2 + 4 = 6 the height 4.
TEST_F(SpriteSheet, BrokenSheetsAreALoggedErrorWithNoTextureAndNoSprites) {
    const struct {
        const char* label;
        std::string png, json;
        const char* reason;
    } cases[] = {
        {"corrupt png", "garbage", kSidecar, "not a PNG file"},
        {"cut png", TestPng().substr(0, 40), kSidecar, "PNG: "},
        {"sidecar not json", TestPng(), "{\"sprites\": [", "sprite sheet bad2.json"},
        {"no sprites list", TestPng(), R"({"frames": []})", "\"sprites\" list"},
        {"rect leaves the texture", TestPng(), R"({"sprites": [{"name": "a", "rect": [4, 2, 4, 4]}]})",
         "sprite 0 'a': the rectangle"},
        {"negative origin", TestPng(), R"({"sprites": [{"name": "a", "rect": [-1, 0, 2, 2]}]})",
         "leaves the 6x4 texture"},
        {"empty rect", TestPng(), R"({"sprites": [{"name": "a", "rect": [0, 0, 0, 2]}]})", "is empty"},
        {"rect of three", TestPng(), R"({"sprites": [{"name": "a", "rect": [0, 0, 2]}]})",
         "[x, y, width, height]"},
        {"rect of text", TestPng(), R"({"sprites": [{"name": "a", "rect": ["0", 0, 2, 2]}]})",
         "must be numbers"},
        {"no name", TestPng(),
         R"({"sprites": [{"name": "a", "rect": [0, 0, 1, 1]}, {"rect": [0, 0, 2, 2]}]})",
         "sprite 1: needs a non-empty \"name\""},
        {"duplicate", TestPng(),
         R"({"sprites": [{"name": "a", "rect": [0, 0, 1, 1]}, {"name": "a", "rect": [1, 1, 1, 1]}]})",
         "duplicate name"},
        {"bad pivot", TestPng(), R"({"sprites": [{"name": "a", "rect": [0, 0, 1, 1], "pivot": [0.5]}]})",
         "\"pivot\" must be [x, y]"},
        {"zero scale", TestPng(), R"({"sprites": [{"name": "a", "rect": [0, 0, 1, 1], "pixelsPerUnit": 0}]})",
         "pixelsPerUnit must be positive"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = "Sheets/bad" + std::to_string(i++);
        Write(path + ".png", c.png);
        Write(path + ".json", c.json);
        // A fresh capture per case, so a message left by an earlier case cannot satisfy the
        // checks.
        LogCapture log;
        EXPECT_EQ(Resources::Load<Texture>(path), nullptr);
        EXPECT_EQ(Resources::Load<Sprite>(path), nullptr);
        EXPECT_TRUE(Resources::LoadAll<Sprite>(path).empty());
        EXPECT_TRUE(log.HasPart(LogLevel::Error, "Resources: cannot load '" + path + "'"));
        EXPECT_TRUE(log.HasPart(LogLevel::Error, c.reason));
    }
}

TEST_F(SpriteSheet, ASheetWhoseImageDataIsDamagedLoadsAndTheErrorNamesItWhenItIsFirstDrawn) {
    Write("Sheets/d.png", DamagedImageData(false));
    Write("Sheets/d.json", kSidecar);
    LogCapture log;
    // Finding the sprite takes only the header's size and the sidecar, both sound here, so no
    // error is due yet.
    Sprite* b = Resources::Load<Sprite>("Sheets/d#b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    ASSERT_TRUE(b->texture());
    EXPECT_EQ(b->texture()->pixels().size(), std::size_t(kW * kH * 4));  // what a renderer uploads
    // The texture is reported by its full content path, which tells two sheets with the same file
    // name apart.
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "Texture 'Sheets/d': cannot decode its pixels"));
}

// The skin sheet of the game, from the content folder.
TEST(SkinSheet, HoldsTheSixSkinSpritesAfterItsTexture) {
    // This test has no fixture, so it prepares the engine, the loaders and the content root
    // itself.
    Engine::Reset();
    RegisterBuiltinLoaders();
    Resources::SetRoot("");
    LogCapture log;
    std::vector<Asset*> all = Resources::LoadAll<Asset>("TexturePacker/Skin/skin");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // The texture and six sprites.
    ASSERT_GE(all.size(), 7u);
    auto* tex = dynamic_cast<Texture*>(all[0]);
    ASSERT_NE(tex, nullptr);
    const std::vector<std::string> names = {"Skin_Blue",      "Skin_Purple",    "Skin_Yellow",
                                            "Texture_Skin_2", "Texture_Skin_3", "Texture_Skinl_1"};
    std::vector<Sprite*> sprites;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Shifted by one because the texture takes index 0.
        auto* s = dynamic_cast<Sprite*>(all[i + 1]);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->name(), names[i]);
        EXPECT_EQ(s->texture().TryGet(), tex);
        sprites.push_back(s);
    }
    EXPECT_EQ(Resources::LoadAll<Sprite>("TexturePacker/Skin/skin").size(), names.size());

    std::set<uint32_t> centres;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Rect r = sprites[i]->rect();
        EXPECT_GT(r.width, 0);
        EXPECT_GT(r.height, 0);
        EXPECT_GE(r.xMin(), 0);
        EXPECT_GE(r.yMin(), 0);
        // xMax and yMax are the first column and row outside the rectangle, so they may equal the
        // texture's size.
        EXPECT_LE(r.xMax(), tex->width());
        EXPECT_LE(r.yMax(), tex->height());
        // Comparing only with the earlier sprites checks each pair once and never a sprite with
        // itself.
        for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(r.Overlaps(sprites[j]->rect())) << names[j];
        // Each icon is drawn: opaque pixels inside, transparent corners, and a look of its own.
        int opaque = 0;
        uint64_t sum[3] = {0, 0, 0};
        for (int y = int(r.yMin()); y < int(r.yMax()); ++y)
            for (int x = int(r.xMin()); x < int(r.xMax()); ++x) {
                Color32 c = tex->GetPixel(x, y);
                // Partly transparent pixels are left out, so soft edges neither count as drawn nor
                // shift the mean colour.
                if (c.a < 255) continue;
                ++opaque;
                sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
            }
        // More than a fifth of the rectangle must be opaque: for 100x100 pixels, over 2000.
        EXPECT_GT(opaque, int(r.width * r.height) / 5);
        EXPECT_EQ(tex->GetPixel(int(r.xMin()), int(r.yMin())).a, 0);
        // One less than the maximum gives the last pixel inside, here the top right corner.
        EXPECT_EQ(tex->GetPixel(int(r.xMax()) - 1, int(r.yMax()) - 1).a, 0);
        // Must stop the test, since the means below divide by this count; the check against a
        // fifth only records a failure.
        ASSERT_GT(opaque, 0);
        // Dividing each mean by 16 leaves 0 to 15, so three channels pack into 12 bits. A mean of
        // (200, 100, 50) gives 12, 6, 3, that is 0xC63. The coarse steps make near-equal colours
        // likely to collide, as the check wants.
        const uint32_t mean = uint32_t(sum[0] / uint64_t(opaque) / 16) << 8 |
                              uint32_t(sum[1] / uint64_t(opaque) / 16) << 4 |
                              uint32_t(sum[2] / uint64_t(opaque) / 16);
        // insert reports false in second when the value is already in the set.
        EXPECT_TRUE(centres.insert(mean).second) << "same mean colour as another skin";
    }
    EXPECT_EQ(Resources::Load<Sprite>("TexturePacker/Skin/skin"), sprites[0]);
    Engine::Reset();
}

}  // namespace
