/*
 * Checks how TextureManage caches sprite sheets, using a fake loader in place of real sheet files.
 * The fixture registers a loader for the ".sheet" extension that builds the same few objects from
 * a test PNG and counts its runs in g_loads, so a test can tell a cache hit from a real load. The
 * tests look sprites up by sheet path and name, then compare pointers, the load count and the
 * captured warnings. Later cases delete the entry, unload the assets under it or change the scene,
 * to see when a sheet is loaded again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "framework/resources/ContentFixture.h"
#include "render/Sprite.h"
#include "render/Texture.h"
#include "resources/TextureManage.h"
#include "scene/Scene.h"

using namespace platform;

namespace {

/// A sprite of a class derived from Sprite: never what an exact-class lookup returns.
class FancySprite : public Sprite {
public:
    using Sprite::Sprite;
};

int g_loads = 0;

/// Sheets of the ".sheet" kind: a texture named "tex", sprites "a" and "b", and a derived sprite "fancy".
void RegisterCountingSheets() {
    Resources::RegisterLoader("counting-sheet", {".sheet"}, RefTypeFor<Asset>(),
                              [](const std::string&, const std::string&) {
                                  ++g_loads;
                                  std::vector<std::unique_ptr<Object>> v;
                                  auto tex = Texture::FromPng(resourcestest::TestPng(), "tex");
                                  // The reference is taken before the pointer moves into the
                                  // vector. The move leaves the Texture at its address, so the
                                  // sprites can still be built from it.
                                  Texture& t = *tex;
                                  v.push_back(std::move(tex));
                                  v.push_back(std::make_unique<Sprite>("a", t, Rect(0, 0, 2, 2)));
                                  v.push_back(std::make_unique<Sprite>("b", t, Rect(2, 2, 2, 2)));
                                  v.push_back(std::make_unique<FancySprite>("fancy", t, Rect(0, 2, 2, 2)));
                                  return v;
                              });
}

class TextureManageTest : public resourcestest::ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        RegisterCountingSheets();
        g_loads = 0;
        // The file only has to exist: the loader ignores both its arguments and builds the same
        // objects whatever the content.
        Write("Sheets/skin.sheet", "");
    }
    static TextureManage& TM() { return TextureManage::Ins(); }
};

TEST_F(TextureManageTest, LookupsInOneSheetLoadItOnce) {
    LogCapture log;
    Sprite* a = TM().LoadAtlasSprite("Sheets/skin", "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "a");
    Sprite* b = TM().LoadAtlasSprite("Sheets/skin", "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), "b");
    EXPECT_EQ(TM().LoadAtlasSprite("Sheets/skin", "a"), a);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(TextureManageTest, MissingSpriteWarnsOnEveryLookupAndLoadsNothing) {
    ASSERT_NE(TM().LoadAtlasSprite("Sheets/skin", "a"), nullptr);
    LogCapture log;
    // The sheet is already cached, so both misses are answered from the cache. Each logs its own
    // warning while the load count stays at 1.
    EXPECT_EQ(TM().LoadAtlasSprite("Sheets/skin", "A"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(TM().LoadAtlasSprite("Sheets/skin", "zzz"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "图片名:A;在图集中找不到"));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "图片名:zzz;在图集中找不到"));
    EXPECT_EQ(g_loads, 1);
}

TEST_F(TextureManageTest, OnlyObjectsOfExactlyTheSpriteClassAreReturned) {
    LogCapture log;
    EXPECT_EQ(TM().LoadAtlasSprite("Sheets/skin", "tex"), nullptr) << "the sheet's texture is no sprite";
    // FancySprite converts to Sprite*, so a lookup by dynamic_cast would find it. The expected
    // null demands a comparison of the exact class.
    EXPECT_EQ(TM().LoadAtlasSprite("Sheets/skin", "fancy"), nullptr)
        << "a derived class is not the sprite class";
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
}

TEST_F(TextureManageTest, EmptySheetIsCachedAndNeverTriedAgain) {
    LogCapture log;
    // No such file exists yet, so no loader runs, but the failed lookup still leaves an entry that
    // HasAtlas reports.
    EXPECT_EQ(TM().LoadAtlasSprite("Sheets/later", "a"), nullptr);
    EXPECT_TRUE(TM().HasAtlas("Sheets/later"));
    Write("Sheets/later.sheet", "");
    EXPECT_EQ(TM().LoadAtlasSprite("Sheets/later", "a"), nullptr) << "the empty entry stays";
    EXPECT_EQ(g_loads, 0);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    TM().DeleteAtlas("Sheets/later");
    EXPECT_NE(TM().LoadAtlasSprite("Sheets/later", "a"), nullptr) << "after DeleteAtlas the sheet is loaded";
    EXPECT_EQ(g_loads, 1);
}

TEST_F(TextureManageTest, DeleteAtlasForgetsTheSheetAndTheNextLookupLoadsIt) {
    ASSERT_NE(TM().LoadAtlasSprite("Sheets/skin", "a"), nullptr);
    TM().DeleteAtlas("Sheets/skin");
    // Deleting a path that was never looked up is allowed and does not disturb the rest of the
    // test.
    TM().DeleteAtlas("Sheets/never");
    EXPECT_FALSE(TM().HasAtlas("Sheets/skin"));
    Resources::UnloadUnusedAssets();  // so a load is visible in the count
    Sprite* a = TM().LoadAtlasSprite("Sheets/skin", "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g_loads, 2);
}

TEST_F(TextureManageTest, SheetUnloadedBehindTheCacheIsLoadedAgain) {
    // The Ref does not keep its sprite alive. Testing false after the unload, it proves that the
    // cached sprite is gone although nobody called DeleteAtlas.
    Ref<Sprite> a(TM().LoadAtlasSprite("Sheets/skin", "a"));
    ASSERT_TRUE(a);
    Resources::UnloadUnusedAssets();
    EXPECT_FALSE(a);
    LogCapture log;
    Sprite* again = TM().LoadAtlasSprite("Sheets/skin", "a");
    ASSERT_NE(again, nullptr) << "stale handles must not turn a present sprite into a warning";
    EXPECT_EQ(g_loads, 2);
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(TextureManageTest, CacheDoesNotSurviveASceneLoad) {
    SceneRegistry::Register("Other", [](Scene&) {});
    ASSERT_NE(TM().LoadAtlasSprite("Sheets/skin", "a"), nullptr);
    // The Ref follows the first instance, so its turning false shows that the scene load destroyed
    // the manager itself and did not just empty its cache.
    Ref<TextureManage> first(&TM());
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Other"));
    EXPECT_FALSE(first);
    EXPECT_FALSE(TM().HasAtlas("Sheets/skin")) << "a new instance starts with an empty cache";
}

}  // namespace
