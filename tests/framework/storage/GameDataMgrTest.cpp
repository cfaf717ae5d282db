/*
 * Tests GameDataMgr, which keeps booleans, plain values and JSON objects by key in the Prefs
 * store. Booleans and objects go under a key with a suffix, plain values under the key as given,
 * so the tests often write on one side and read on the other to pin the stored form. The fixture
 * gives each test an empty in-memory store; the last two tests switch to a database file and use a
 * second SQLite connection to make a write fail or to hold a lock. Failed stores show up as log
 * entries, which is why LogCapture appears so often.
 */
#include "storage/GameDataMgr.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/Log.h"
#include "base/StaticReset.h"
#include "prefs/Prefs.h"

namespace gamedatatest {

struct LevelData {
    int id = 0;
};
FISTWAVE_JSON(LevelData, id)

struct SkinBuy {
    int Id = 0;
    std::string SkinPath;
};
FISTWAVE_JSON(SkinBuy, Id, SkinPath)

struct Tuning {
    // This member can hold NaN and label can hold bytes that are not UTF-8. Neither has a JSON
    // form, which the test of refused objects relies on.
    float speed = 1.0f;
    std::string label;
};
FISTWAVE_JSON(Tuning, speed, label)

}  // namespace gamedatatest

using namespace gamedatatest;
using platform::Json;
using platform::LogCapture;
using platform::LogLevel;
using platform::Prefs;

namespace {

class GameDataMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static state is cleared before the store is opened, so the fresh store is not affected
        // by the reset.
        platform::StaticReset::ResetAll();
        Prefs::OpenInMemory();
    }
    void TearDown() override { Prefs::Close(); }
};

TEST_F(GameDataMgrTest, BooleansAreTextUnderTheBoolKey) {
    EXPECT_TRUE(GameDataMgr::GetBool("Shock", true));
    EXPECT_FALSE(GameDataMgr::GetBool("Shock", false));

    GameDataMgr::SetBool("Shock", false);
    // The key is "Shock" plus "Bool". A different suffix would make flags that are already stored
    // read as missing. The bare key stays unused, as the next check shows.
    EXPECT_EQ(Prefs::GetString("ShockBool", "<missing>"), "False");
    EXPECT_FALSE(Prefs::HasKey("Shock"));
    EXPECT_FALSE(GameDataMgr::GetBool("Shock", true));

    GameDataMgr::SetBool("Shock", true);
    EXPECT_EQ(Prefs::GetString("ShockBool", "<missing>"), "True");
    EXPECT_TRUE(GameDataMgr::GetBool("Shock", false));
}

TEST_F(GameDataMgrTest, BooleanTextParsesLikeThePlatformBooleanParse) {
    struct Case {
        std::string stored;
        std::optional<bool> parsed;  // nullopt: the caller's default
    };
    const Case cases[] = {
        {"True", true},
        {"False", false},
        {"true", true},
        {"FALSE", false},
        {"  FALSE  ", false},
        {"\ttRuE\r\n", true},
        {std::string("True\0\0", 6), true},
        {"yes", std::nullopt},
        {"1", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"Tru e", std::nullopt},
        {"True.", std::nullopt},
    };
    LogCapture log;
    for (const Case& c : cases) {
        Prefs::SetString("ShockBool", c.stored);
        // Each text is read with both defaults. Parsed text must win both times, while "yes" must
        // give false and then true; with one default, a parsed false would look the same as a
        // fallback to false.
        for (bool def : {false, true})
            EXPECT_EQ(GameDataMgr::GetBool("Shock", def), c.parsed.value_or(def)) << '"' << c.stored << '"';
    }
    EXPECT_TRUE(log.Entries().empty());  // text that does not parse is not an error

    // A value stored under another kind reads as missing.
    Prefs::SetInt("ShockBool", 1);
    EXPECT_FALSE(GameDataMgr::GetBool("Shock", false));
}

TEST_F(GameDataMgrTest, PlainValuesGoToTheStoreUnchanged) {
    EXPECT_EQ(GameDataMgr::GetString("DefaultSkin"), "");
    EXPECT_EQ(GameDataMgr::GetInt("Coin"), 0);
    EXPECT_EQ(GameDataMgr::GetFloat("Speed"), 0.0f);

    GameDataMgr::SetString("DefaultSkin", "Skin_Blue");
    GameDataMgr::SetInt("Coin", -15);
    GameDataMgr::SetFloat("Speed", 2.5f);
    // Reading through Prefs under the bare key shows that no suffix or conversion is applied. A
    // round trip through GameDataMgr alone would hide one that is applied both ways.
    EXPECT_EQ(Prefs::GetString("DefaultSkin"), "Skin_Blue");
    EXPECT_EQ(Prefs::GetInt("Coin"), -15);
    EXPECT_EQ(Prefs::GetFloat("Speed"), 2.5f);
    EXPECT_EQ(GameDataMgr::GetString("DefaultSkin"), "Skin_Blue");
    EXPECT_EQ(GameDataMgr::GetInt("Coin"), -15);
    EXPECT_EQ(GameDataMgr::GetFloat("Speed"), 2.5f);

    // The audio switches are stored as integers by their owner and read here the same way.
    Prefs::SetInt("TesselAudio", 1);
    EXPECT_EQ(GameDataMgr::GetInt("TesselAudio"), 1);
}

TEST_F(GameDataMgrTest, ObjectsAreJsonUnderTheObjectDataKey) {
    LogCapture log;
    // A missing object is a normal outcome: the result is null and nothing is logged, so callers
    // have to check the pointer.
    EXPECT_EQ(GameDataMgr::GetObject<LevelData>("currentLevel"), nullptr);
    EXPECT_TRUE(log.Entries().empty());

    GameDataMgr::SetObject("currentLevel", LevelData{3});
    const std::string text = Prefs::GetString("currentLevelObjectData", "<missing>");
    // Both sides are parsed before they are compared, so spacing in the stored text does not
    // matter.
    EXPECT_EQ(Json::parse(text), Json::parse(R"({"id":3})")) << text;
    EXPECT_FALSE(Prefs::HasKey("currentLevel"));
    auto level = GameDataMgr::GetObject<LevelData>("currentLevel");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->id, 3);

    // What GetObject returns can go straight back.
    level->id = 4;
    // The smart pointer is passed without a move, so level stays the owner and the object it
    // points to is what gets written.
    GameDataMgr::SetObject("currentLevel", level);
    EXPECT_EQ(GameDataMgr::GetObject<LevelData>("currentLevel")->id, 4);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GameDataMgrTest, ObjectTextWrittenByOthersIsRead) {
    // Unknown members are skipped and extra whitespace is accepted, so text from a writer with
    // more fields still loads.
    Prefs::SetString("currentLevelObjectData", R"({ "id" : 3 , "extra": "ignored" })");
    auto level = GameDataMgr::GetObject<LevelData>("currentLevel");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->id, 3);

    Prefs::SetString("SkinBuyInfoObjectData",
                     R"([{"Id":0,"SkinPath":"Skin_Blue"},{"Id":1,"SkinPath":"Skin_Red"}])");
    // The type argument can be a container: the JSON array becomes a vector with one SkinBuy for
    // each element.
    auto owned = GameDataMgr::GetObject<std::vector<SkinBuy>>("SkinBuyInfo");
    ASSERT_NE(owned, nullptr);
    ASSERT_EQ(owned->size(), 2u);
    EXPECT_EQ((*owned)[1].Id, 1);
    EXPECT_EQ((*owned)[1].SkinPath, "Skin_Red");

    owned->push_back({5, "Skin_Gold"});
    GameDataMgr::SetObject("SkinBuyInfo", *owned);
    auto again = GameDataMgr::GetObject<std::vector<SkinBuy>>("SkinBuyInfo");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->size(), 3u);
    EXPECT_EQ((*again)[2].SkinPath, "Skin_Gold");
}

TEST_F(GameDataMgrTest, NullObjectIsRefusedAndTheStoredValueStays) {
    GameDataMgr::SetObject("currentLevel", LevelData{1});
    const std::string before = Prefs::GetString("currentLevelObjectData");

    LogCapture log;
    // No object can arrive in three ways: a nullptr literal, a null raw pointer or an empty
    // unique_ptr. Each logs one error with the plain key, without the suffix, and leaves the
    // earlier text in place, so storing null cannot be used to erase an entry.
    GameDataMgr::SetObject("currentLevel", nullptr);
    const LevelData* none = nullptr;
    GameDataMgr::SetObject("currentLevel", none);
    GameDataMgr::SetObject("currentLevel", std::unique_ptr<LevelData>());
    EXPECT_EQ(log.Count(LogLevel::Error), 3u);
    for (const auto& e : log.Entries()) EXPECT_EQ(e.text, "currentLevel 储存数据不能为空");
    EXPECT_EQ(Prefs::GetString("currentLevelObjectData"), before);
}

TEST_F(GameDataMgrTest, ObjectTextThatDoesNotFitReadsAsNullWithAnError) {
    struct Case {
        const char* stored;
        const char* detail;  // part of the logged message
    };
    // The cases fail at different stages: a member of the wrong type, text that is not JSON, and
    // JSON that is not an object. 1.5 is refused for an int, not cut to 1. The text "null" is an
    // error, whereas an empty text, checked after the loop, is not.
    const Case cases[] = {
        {R"({"id":"three"})", "member 'id'"},
        {R"({"id":1.5})", "member 'id'"},
        {R"({"id":)", "parse error"},
        {"not json", "parse error"},
        {R"([{"id":1}])", "expected an object"},
        {"null", "expected an object"},
    };
    for (const Case& c : cases) {
        Prefs::SetString("currentLevelObjectData", c.stored);
        // A new capture for each case keeps an error from an earlier one out of the count.
        LogCapture log;
        EXPECT_EQ(GameDataMgr::GetObject<LevelData>("currentLevel"), nullptr) << c.stored;
        ASSERT_EQ(log.Count(LogLevel::Error), 1u) << c.stored;
        const std::string& text = log.Entries().front().text;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(text.rfind("数据解析错误：", 0), 0u) << text;
        EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    }

    // An empty text is no object and no error.
    Prefs::SetString("currentLevelObjectData", "");
    LogCapture log;
    EXPECT_EQ(GameDataMgr::GetObject<LevelData>("currentLevel"), nullptr);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GameDataMgrTest, ObjectWithoutAJsonFormIsNotStored) {
    GameDataMgr::SetObject("tuning", Tuning{2.0f, "ok"});
    const std::string before = Prefs::GetString("tuningObjectData");

    LogCapture log;
    // JSON has no notation for NaN. The next call fails on its label: the byte C3 announces a
    // two-byte UTF-8 character, but 28 cannot continue it.
    GameDataMgr::SetObject("tuning", Tuning{std::numeric_limits<float>::quiet_NaN(), "nan"});
    GameDataMgr::SetObject("tuning", Tuning{1.0f, "\xC3\x28"});
    ASSERT_EQ(log.Count(LogLevel::Error), 2u);
    for (const auto& e : log.Entries()) {
        EXPECT_EQ(e.text.rfind("数据储存错误：", 0), 0u) << e.text;
        EXPECT_NE(e.text.find("member '"), std::string::npos) << e.text;
    }
    // Both refused objects leave the last good text untouched.
    EXPECT_EQ(Prefs::GetString("tuningObjectData"), before);
}

TEST_F(GameDataMgrTest, AStoreThatFailsTheWriteIsReported) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("FISTWAVE_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string dir = (root / "gamedata-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so dir has to be a mutable string and path can
    // be built only after this call.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/prefs.db";

    ASSERT_TRUE(Prefs::Open(path));
    // The row must exist before the trigger does. The trigger fires only on UPDATE, so a first
    // write made as an insert would pass it.
    GameDataMgr::SetObject("currentLevel", LevelData{2});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The trigger aborts every update of the table with a chosen message, which imitates a full
    // disk. It is stored in the database file, so it also acts on the connection that Prefs holds.
    ASSERT_EQ(
        sqlite3_exec(
            db, "CREATE TRIGGER full BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    {
        LogCapture log;
        GameDataMgr::SetObject("currentLevel", LevelData{9});
        EXPECT_TRUE(log.HasPart(LogLevel::Error, "数据储存错误："));
        EXPECT_TRUE(log.HasPart(LogLevel::Error, "disk full"));
        // The refused 9 must not linger in memory: the value from before the trigger is read back.
        EXPECT_EQ(GameDataMgr::GetObject<LevelData>("currentLevel")->id, 2);
    }
    // The store is closed before its directory is removed. TearDown calls Close again, so a second
    // Close has to be accepted.
    Prefs::Close();
    fs::remove_all(dir);
}

TEST_F(GameDataMgrTest, AStoreLockedByAnotherProgramKeepsTheObjectWithoutAnError) {
    namespace fs = std::filesystem;
    const char* base = std::getenv("FISTWAVE_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string dir = (root / "gamedata-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/prefs.db";

    ASSERT_TRUE(Prefs::Open(path));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, so a write from
    // the Prefs connection finds the database busy.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        LogCapture log;
        GameDataMgr::SetObject("currentLevel", LevelData{4});
        EXPECT_FALSE(log.HasPart(LogLevel::Error, "数据储存错误："));
        EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
        // Unlike the aborted write, a lock counts as temporary: there is one warning, and the new
        // value 4 can be read although the file does not hold it yet.
        EXPECT_EQ(GameDataMgr::GetObject<LevelData>("currentLevel")->id, 4);
    }
    // The lock has to go before Prefs::Close, which makes the postponed write.
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Prefs::Close();  // stores what was kept
    ASSERT_TRUE(Prefs::Open(path));
    // The store was closed and opened again, so 4 now comes from the file and not from memory.
    EXPECT_EQ(GameDataMgr::GetObject<LevelData>("currentLevel")->id, 4);
    Prefs::Close();
    fs::remove_all(dir);
}

}  // namespace
