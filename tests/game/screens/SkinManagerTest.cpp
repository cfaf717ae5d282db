/*
 * Checks how skin ownership and the skin in use are kept between the config table, the stored
 * values and the manager singleton. Each test starts from a fresh application, and the first call
 * to SkinManager::Ins() does the loading, so whatever a test stores before that call is what the
 * manager starts from. BuySkin updates the stored record and the table's IsBuy flag, while GetSkin
 * changes the stored DefaultSkin name and leaves ownership alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "screens/SkinCfg.h"
#include "screens/SkinManager.h"
#include "storage/GameDataMgr.h"
#include "support/Fresh.h"

using namespace platform;

namespace {

class SkinManagerTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::FreshApplication(); }
    void TearDown() override { Engine::Reset(); }

    // Reads the stored record, not the manager's own list, and keeps its order. An absent record
    // gives an empty list, the same as an empty one.
    static std::vector<int> StoredIds() {
        std::vector<int> ids;
        auto record = GameDataMgr::GetObject<std::vector<SkinManager::SkinBuy>>(SkinManager::SkinBuyInfo);
        if (record)
            for (const auto& b : *record) ids.push_back(b.Id);
        return ids;
    }
    // Uses the id as a position in the table, which works because ids run from 0 in row order.
    static const SkinCfg::SkinCfgData& Row(int id) { return SkinCfg::Ins().GetData().at(std::size_t(id)); }
};

TEST_F(SkinManagerTest, FirstStartStoresTheDefaultSkinAndTheTwoGivenSkins) {
    // The capture has to exist before the first Ins(), because the loading message is logged
    // during that call.
    LogCapture log;
    SkinManager& sm = SkinManager::Ins();
    EXPECT_TRUE(log.Has(LogLevel::Info, "加载皮肤缓存信息6"));
    EXPECT_EQ(GameDataMgr::GetString("DefaultSkin"), "Skin_Blue");
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 1}));
    // Key and JSON are compared literally: renaming a field or the key would leave earlier saves
    // unreadable.
    EXPECT_EQ(Prefs::GetString("SkinBuyInfoObjectData"),
              R"([{"Id":0,"SkinPath":"Skin_Blue"},{"Id":1,"SkinPath":"Skin_Purple"}])");
    EXPECT_EQ(sm.GetDefaultCount(), 2);

    const auto info = sm.GetSkinInfo();
    ASSERT_EQ(info.size(), 6u);
    for (std::size_t i = 0; i < info.size(); ++i) {
        EXPECT_EQ(info[i].id, int(i));
        EXPECT_EQ(info[i].IsBuy, i < 2) << i;
        EXPECT_EQ(info[i].DeSkin(), i == 0) << i;
        EXPECT_FALSE(info[i].newSkin);
        // Every skin's sprite is found in the real sheet under its own name.
        ASSERT_TRUE(info[i].Small) << i;
        EXPECT_EQ(info[i].Small->name(), Row(int(i)).SkinPath);
    }
    Sprite* inUse = sm.GetDefaultSkin();
    ASSERT_NE(inUse, nullptr);
    EXPECT_EQ(inUse->name(), "Skin_Blue");
}

TEST_F(SkinManagerTest, BuyingRecordsOwnershipOnceInPurchaseOrder) {
    SkinManager& sm = SkinManager::Ins();
    EXPECT_TRUE(sm.BuySkin(2));
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(Row(2).IsBuy);
    // The stored record decides: an id already in it is refused, and no duplicate is added.
    EXPECT_FALSE(sm.BuySkin(2)) << "already recorded";
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(sm.BuySkin(5));
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 1, 2, 5}));
    // The record loaded at start-up is left as it was.
    ASSERT_EQ(sm.lsBuySkinInfo.size(), 2u);
}

TEST_F(SkinManagerTest, BuyingAnUnknownSkinIsAnErrorAndStoresNothing) {
    SkinManager& sm = SkinManager::Ins();
    LogCapture log;
    // The table has six rows, so 9 lies past its end and -1 before its start. Both are refused
    // with the id in the error text.
    EXPECT_FALSE(sm.BuySkin(9));
    EXPECT_TRUE(log.Has(LogLevel::Error, "不存在这款皮肤：9"));
    EXPECT_FALSE(sm.BuySkin(-1));
    EXPECT_TRUE(log.Has(LogLevel::Error, "不存在这款皮肤：-1"));
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 1}));
}

TEST_F(SkinManagerTest, ChoosingASkinIgnoresOwnershipButNotTheSkinInUse) {
    SkinManager& sm = SkinManager::Ins();
    // Null has two meanings here: the skin is already in use, or the id has no row. Neither case
    // touches the stored name.
    EXPECT_EQ(sm.GetSkin(0), nullptr) << "already in use";
    EXPECT_EQ(GameDataMgr::GetString("DefaultSkin"), "Skin_Blue");
    EXPECT_EQ(sm.GetSkin(42), nullptr);
    EXPECT_EQ(GameDataMgr::GetString("DefaultSkin"), "Skin_Blue");

    Sprite* s = sm.GetSkin(3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), "Texture_Skin_2");
    EXPECT_EQ(GameDataMgr::GetString("DefaultSkin"), "Texture_Skin_2");
    EXPECT_FALSE(Row(3).IsBuy) << "choosing is not buying";
    EXPECT_EQ(sm.GetDefaultSkin(), s);
    // Fetched after the choice, so the in-use mark has moved from row 0 to row 3.
    const auto info = sm.GetSkinInfo();
    EXPECT_FALSE(info[0].DeSkin());
    EXPECT_TRUE(info[3].DeSkin());
}

TEST_F(SkinManagerTest, ARestartReadsPurchasesIntoTheOwnershipFlags) {
    SkinManager::Ins().BuySkin(4);
    // A new application on the same stored values.
    const std::string inUse = Prefs::GetString("DefaultSkin");
    // Both values are copied out first because a fresh application starts with empty storage. They
    // must be written back before the next Ins(), which would otherwise treat this as a first
    // start.
    const std::string record = Prefs::GetString("SkinBuyInfoObjectData");
    testsupport::FreshApplication();
    Prefs::SetString("DefaultSkin", inUse);
    Prefs::SetString("SkinBuyInfoObjectData", record);
    EXPECT_FALSE(SkinCfg::Ins().GetData().at(4).IsBuy) << "the table starts as written";
    SkinManager& sm = SkinManager::Ins();
    EXPECT_TRUE(Row(4).IsBuy);
    EXPECT_FALSE(Row(2).IsBuy);
    // The two given skins plus the bought one: a purchase enters this list at the next start.
    EXPECT_EQ(sm.lsBuySkinInfo.size(), 3u);
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 1, 4}));
}

TEST_F(SkinManagerTest, TableOwnedRowsStayOwnedWhateverTheRecordSays) {
    // Stored ahead of the first Ins(). The record names row 3 alone, yet rows 0 and 1 are owned
    // too, since loading only adds to the flags the table already sets.
    GameDataMgr::SetObject(SkinManager::SkinBuyInfo,
                           std::vector<SkinManager::SkinBuy>{{3, "Texture_Skin_2"}});
    GameDataMgr::SetString(SkinManager::DefaultSkin, "Skin_Purple");
    SkinManager& sm = SkinManager::Ins();
    EXPECT_TRUE(Row(0).IsBuy);
    EXPECT_TRUE(Row(1).IsBuy);
    EXPECT_TRUE(Row(3).IsBuy);
    EXPECT_FALSE(Row(2).IsBuy);
    EXPECT_EQ(GameDataMgr::GetString(SkinManager::DefaultSkin), "Skin_Purple") << "not a first start";
    EXPECT_EQ(StoredIds(), (std::vector<int>{3}));
    ASSERT_NE(sm.GetDefaultSkin(), nullptr);
    EXPECT_EQ(sm.GetDefaultSkin()->name(), "Skin_Purple");
}

TEST_F(SkinManagerTest, AMissingOrUnknownSkinInUseIsLoggedAndGivesNothing) {
    SkinManager& sm = SkinManager::Ins();
    // Deleted after Ins(), because a first start would put the default name back.
    Prefs::DeleteKey("DefaultSkin");
    LogCapture log;
    EXPECT_EQ(sm.GetDefaultSkin(), nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Error, "缺少默认皮肤"));
    EXPECT_TRUE(log.Has(LogLevel::Info, "不存在默认皮肤"));
    EXPECT_TRUE(log.Has(LogLevel::Info, "皮肤信息中找不到此款皮肤信息："));
    // Cleared so that the error count below covers only the unknown name, which is logged as
    // information and not as an error.
    log.Clear();
    GameDataMgr::SetString("DefaultSkin", "Skin_Gold");
    EXPECT_EQ(sm.GetDefaultSkin(), nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Info, "皮肤信息中找不到此款皮肤信息：Skin_Gold"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

}  // namespace
