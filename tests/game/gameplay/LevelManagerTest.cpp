/*
 * Checks how the level manager keeps the current level as a small JSON record in the preference
 * store, and what it reports when that record is good, damaged or gone. A test may write a record
 * before the first call to Ins(), which checks the store and repairs it, or change it afterwards,
 * when a bad record is only reported. Results are read from the parsed info, the display name, the
 * layout data, the stored text and the log.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Log.h"
#include "gameplay/LevelManager.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"
#include "support/Fresh.h"

using namespace platform;

namespace {

const char* const kStoreKey = "currentLevelObjectData";

class LevelManagerTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::FreshApplication(); }
    void TearDown() override { Engine::Reset(); }
};

TEST_F(LevelManagerTest, FirstUseOnAFreshStoreStoresTheFirstLevel) {
    EXPECT_FALSE(Prefs::HasKey(kStoreKey));
    LevelManager& lm = LevelManager::Ins();
    EXPECT_EQ(Prefs::GetString(kStoreKey), R"({"id":0})");
    EXPECT_EQ(lm.GetGetDefaultLevelName(false), "Level 1");
    EXPECT_EQ(lm.GetGetDefaultLevelName(true), "Level 1") << "isZero changes nothing";
    EXPECT_EQ(lm.GetCurrentLevelData().Id, 0);
}

TEST_F(LevelManagerTest, AnExistingRecordIsKeptAtStart) {
    // Has to be stored before the first Ins() call, because an empty store would be given id 0
    // there.
    Prefs::SetString(kStoreKey, R"({"id":6})");
    EXPECT_EQ(LevelManager::Ins().GetDefaultLevelInfo()->id, 6);
}

TEST_F(LevelManagerTest, ADamagedRecordRestartsAtTheFirstLevel) {
    // Text that does not parse, and an id whose next level does not exist.
    for (const char* stored : {"{not json", R"({"id":2147483647})"}) {
        // The repair happens only at the manager's first use, so each bad text needs a fresh
        // application. A manager already running would answer null instead of restarting at id 0.
        testsupport::FreshApplication();
        Prefs::SetString(kStoreKey, stored);
        LogCapture log;
        LevelManager& lm = LevelManager::Ins();
        EXPECT_TRUE(log.HasPart(LogLevel::Error, "数据解析错误：")) << stored;
        ASSERT_NE(lm.GetDefaultLevelInfo(), nullptr) << stored;
        EXPECT_EQ(lm.GetDefaultLevelInfo()->id, 0) << stored;
        EXPECT_EQ(lm.GetGetDefaultLevelName(false), "Level 1") << stored;
        EXPECT_EQ(Prefs::GetString(kStoreKey), R"({"id":0})") << stored;
    }
}

TEST_F(LevelManagerTest, TheLastIdThatCanAdvanceIsKept) {
    Prefs::SetString(kStoreKey, R"({"id":2147483646})");
    LevelManager& lm = LevelManager::Ins();
    // The name is the id plus one: 2147483646 + 1 is the largest 32-bit int, so this id is the
    // last that still has a next level.
    EXPECT_EQ(lm.GetGetDefaultLevelName(false), "Level 2147483647");
    EXPECT_EQ(lm.GetCurrentLevelData().Id, 2147483646 % 5);
    // Advanced past it later (the win screen's +1), the record reads as damaged, never overflows.
    lm.SwitchLevel(2147483647);
    LogCapture log;
    // Unlike at start, nothing is repaired here: the info is null and the name falls back to
    // "Level 1".
    EXPECT_EQ(lm.GetDefaultLevelInfo(), nullptr);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "数据解析错误："));
    EXPECT_EQ(lm.GetGetDefaultLevelName(false), "Level 1");
}

TEST_F(LevelManagerTest, LayoutsRepeatEveryFiveLevelsWhileTheNameKeepsCounting) {
    struct Case {
        int id;
        int layout;
        const char* name;
    };
    LevelManager& lm = LevelManager::Ins();
    for (const Case& c :
         {Case{0, 0, "Level 1"}, Case{4, 4, "Level 5"}, Case{5, 0, "Level 6"}, Case{12, 2, "Level 13"}}) {
        // For id 12 the layout is 12 % 5 = 2 while the name shows 12 + 1 = 13.
        lm.SwitchLevel(c.id);
        EXPECT_EQ(lm.GetCurrentLevelData().Id, c.layout) << c.id;
        EXPECT_EQ(lm.GetGetDefaultLevelName(false), c.name) << c.id;
    }
}

TEST_F(LevelManagerTest, SwitchLevelReplacesTheStoredRecordAndNothingIsCachedInMemory) {
    LevelManager& lm = LevelManager::Ins();
    lm.SwitchLevel(7);
    EXPECT_EQ(Prefs::GetString(kStoreKey), R"({"id":7})");
    EXPECT_EQ(lm.GetDefaultLevelInfo()->id, 7);
    // A write behind the manager's back is what it reports next.
    Prefs::SetString(kStoreKey, R"({"id":3})");
    EXPECT_EQ(lm.GetDefaultLevelInfo()->id, 3);
}

TEST_F(LevelManagerTest, ARecordMissingAfterStartIsLoggedAndReadAsNull) {
    LevelManager& lm = LevelManager::Ins();
    Prefs::DeleteKey(kStoreKey);
    LogCapture log;
    EXPECT_EQ(lm.GetDefaultLevelInfo(), nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Error, "缺少默认解锁关卡"));
    // Cleared so that the next match proves the name lookup logs the error itself.
    log.Clear();
    EXPECT_EQ(lm.GetGetDefaultLevelName(false), "Level 1");
    EXPECT_TRUE(log.Has(LogLevel::Error, "缺少默认解锁关卡"));
    EXPECT_EQ(lm.GetCurrentLevelData().Id, 0);
}

}  // namespace
