/*
 * Tests the preferences store from single values up to crashes in the middle of a write. Prefs is
 * one static store per process, so the fixtures reset the statics before a test and close the
 * store after it. Sql, Query and ReadBytes look at the file without going through the store, which
 * shows what is really on disk. Tests of locks and crashes fork a child that sends bytes through a
 * pipe once it has reached a known point; the parent waits for them, acts, reaps the child and
 * then checks the file.
 */
#include "prefs/Prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "engine/prefs/CrashVfs.h"
#include "scene/Engine.h"

namespace fs = std::filesystem;
using platform::LogCapture;
using platform::LogLevel;
using platform::Prefs;

namespace {

// A fresh directory under FISTWAVE_TEST_TMP (set by ctest), or under the system temp directory.
class TempDir {
public:
    TempDir() {
        // An unset variable and an empty one both lead to the system directory.
        const char* base = std::getenv("FISTWAVE_TEST_TMP");
        fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string pattern = (root / "prefs-XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in the string's own buffer, so pattern
        // then names the directory that was made.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root.string());
        _path = pattern;
    }
    ~TempDir() {
        // The error_code overload does not throw on a failed removal; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(_path, ec);
    }
    // A copy would remove the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return (_path / name).string(); }

private:
    fs::path _path;
};

// Strings here are built by appending: g++ 12 -O2 misreports "literal" + string under -Wrestrict.

// The path as the store's messages quote it.
std::string Quoted(const std::string& path) {
    std::string q(1, '"');
    q.append(path);
    q += '"';
    return q;
}

// "r<round>n<i>": the key of value i of a crash round.
std::string RoundKey(int round, int i) {
    std::string k(1, 'r');
    k += std::to_string(round);
    k += 'n';
    k += std::to_string(i);
    return k;
}

// A missing file reads as an empty string, so callers check for emptiness where that would hide a
// failure.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // Opening for output truncates, so the new bytes replace the file rather than overlay it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Runs SQL on the file through a connection of its own, as the sqlite3 tool would.
void Sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // Creates the file if it is missing, which lets test cases build databases from nothing. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The text is copied before SQLite's buffer is freed, and the result is asserted only after
    // the close, so a failing statement leaves no open connection or lock behind.
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Rows of a query on the file, each as its columns joined by '|'.
std::vector<std::string> Query(const std::string& path, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Read-only, so a query on a wrong path fails instead of creating an empty database there.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // A statement that failed to prepare leaves st null: the loop is skipped, no rows come back,
    // and finalizing null does nothing.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) row += '|';
            const unsigned char* text = sqlite3_column_text(st, i);
            // SQLite returns a null pointer for an SQL NULL, which must not be appended to a
            // string.
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

class PrefsTest : public ::testing::Test {
protected:
    // The store and its hooks live in statics, so without the reset a test would start with what
    // the previous one left.
    void SetUp() override { platform::StaticReset::ResetAll(); }
    void TearDown() override { Prefs::Close(); }
};

// The same checks on a memory store and on a file.
class PrefsStoreTest : public PrefsTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        // The parameter chooses the store: true opens a file, false a memory store.
        if (GetParam()) {
            ASSERT_TRUE(Prefs::Open(_dir.File("prefs.db")));
        } else {
            Prefs::OpenInMemory();
        }
    }
    // As a member it outlives TearDown, so the store is closed before its directory is removed.
    TempDir _dir;
};

// Runs each TEST_P twice and names the runs by store, so a failure reads as .../File or .../Memory
// instead of a number.
INSTANTIATE_TEST_SUITE_P(Stores, PrefsStoreTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_P(PrefsStoreTest, ValuesRoundTripExactly) {
    const int ints[] = {0, 1, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (int v : ints) {
        EXPECT_TRUE(Prefs::SetInt("i", v));
        // The default is a value not in the list, so a lost value cannot pass for a stored one.
        EXPECT_EQ(Prefs::GetInt("i", 12345), v);
    }
    // These are the edges of float: 0.1f has no exact decimal form, 1e-40f is subnormal, and the
    // last four are the limits and infinities. Each must come back equal, not just close.
    const float floats[] = {0.0f,
                            0.1f,
                            -3.75f,
                            1e-40f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float v : floats) {
        EXPECT_TRUE(Prefs::SetFloat("f", v));
        EXPECT_EQ(Prefs::GetFloat("f", 12345.0f), v);
    }
    // -0.0f compares equal to 0.0f, so only the sign bit shows whether it survived.
    EXPECT_TRUE(Prefs::SetFloat("f", -0.0f));
    EXPECT_TRUE(std::signbit(Prefs::GetFloat("f", 1.0f)));
    // NaN is unequal even to itself, hence isnan. SQLite turns a NaN bound as a double into NULL,
    // which makes it an easy value to lose.
    EXPECT_TRUE(Prefs::SetFloat("f", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(std::isnan(Prefs::GetFloat("f", 1.0f)));

    // The explicit length 10 counts the embedded zero (3 + 1 + 6); without it the string would end
    // at "nul". The last entry is not valid UTF-8, so the bytes must come back without any
    // conversion.
    const std::string strings[] = {"",
                                   "Skin_Blue",
                                   "中文 \"quotes\" 'single'",
                                   std::string("nul\0inside", 10),
                                   std::string(100000, 'x'),
                                   "\xff\xfe not utf-8"};
    for (const std::string& v : strings) {
        EXPECT_TRUE(Prefs::SetString("s", v));
        EXPECT_EQ(Prefs::GetString("s", "default"), v);
    }
}

TEST_P(PrefsStoreTest, MissingKeysReadAsTheDefault) {
    EXPECT_EQ(Prefs::GetInt("none"), 0);
    EXPECT_EQ(Prefs::GetInt("none", 7), 7);
    EXPECT_EQ(Prefs::GetFloat("none"), 0.0f);
    EXPECT_EQ(Prefs::GetFloat("none", 2.5f), 2.5f);
    EXPECT_EQ(Prefs::GetString("none"), "");
    EXPECT_EQ(Prefs::GetString("none", "d"), "d");
    EXPECT_FALSE(Prefs::HasKey("none"));
}

// Covers all six pairings of a stored kind with a different reading kind. Nothing is converted:
// the text "5" is not the integer 5, nor is 5.0f.
TEST_P(PrefsStoreTest, AKeyReadUnderAnotherKindReadsAsMissing) {
    Prefs::SetInt("int", 5);
    Prefs::SetFloat("float", 5.0f);
    Prefs::SetString("string", "5");
    EXPECT_EQ(Prefs::GetFloat("int", -1.0f), -1.0f);
    EXPECT_EQ(Prefs::GetString("int", "-"), "-");
    EXPECT_EQ(Prefs::GetInt("float", -1), -1);
    EXPECT_EQ(Prefs::GetString("float", "-"), "-");
    EXPECT_EQ(Prefs::GetInt("string", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("string", -1.0f), -1.0f);

    // A set under another kind replaces the value and its kind.
    Prefs::SetString("int", "now text");
    EXPECT_EQ(Prefs::GetInt("int", -1), -1);
    EXPECT_EQ(Prefs::GetString("int"), "now text");
    EXPECT_TRUE(Prefs::HasKey("int"));
}

TEST_P(PrefsStoreTest, KeysAreDataNeverSql) {
    // Quotes and statement ends would break SQL built by pasting, % and _ are LIKE wildcards, and
    // ?1 looks like a parameter. "nul\0key" and "nul" differ only after the zero byte, so a key
    // cut there would merge the two.
    const std::string keys[] = {
        "'; DROP TABLE prefs; --",  "\"; DELETE FROM prefs; --", "a'b\"c", "%",     "_", "",
        std::string("nul\0key", 7), std::string("nul"),          "?1",     "中文键"};
    int n = 0;
    // Each key gets its position as its value, so two keys that fell together would show up as a
    // wrong number in the second loop.
    for (const std::string& k : keys) Prefs::SetInt(k, n++);
    n = 0;
    for (const std::string& k : keys) {
        EXPECT_TRUE(Prefs::HasKey(k)) << k;
        EXPECT_EQ(Prefs::GetInt(k, -1), n++) << k;
    }
    // Deleting the wildcard-looking keys touches nothing else.
    EXPECT_TRUE(Prefs::DeleteKey("%"));
    EXPECT_TRUE(Prefs::DeleteKey("_"));
    EXPECT_FALSE(Prefs::HasKey("%"));
    // The values are positions in the list: the mixed-quote key is number 2, "nul\0key" 6 and
    // "nul" 7.
    EXPECT_EQ(Prefs::GetInt("a'b\"c", -1), 2);
    EXPECT_EQ(Prefs::GetInt("nul", -1), 7);
    EXPECT_EQ(Prefs::GetInt(std::string("nul\0key", 7), -1), 6);
}

TEST_P(PrefsStoreTest, DeleteKeyAndDeleteAll) {
    Prefs::SetInt("a", 1);
    Prefs::SetString("b", "x");
    EXPECT_TRUE(Prefs::DeleteKey("a"));
    // Deleting an absent key counts as success, since the wanted state already holds.
    EXPECT_TRUE(Prefs::DeleteKey("never there"));
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_TRUE(Prefs::HasKey("b"));
    EXPECT_TRUE(Prefs::DeleteAll());
    EXPECT_FALSE(Prefs::HasKey("b"));
    // The store stays usable after DeleteAll: the rows are gone, but new ones can be set.
    Prefs::SetInt("a", 2);
    EXPECT_EQ(Prefs::GetInt("a"), 2);
}

TEST_F(PrefsTest, UnopenedStoreFallsBackToMemoryWithOneWarning) {
    LogCapture log;
    EXPECT_FALSE(Prefs::IsOpen());
    // Use without an Open brings up a memory store by itself. It counts as open but has an empty
    // path, and the warning comes once, not once per call.
    EXPECT_EQ(Prefs::GetInt("a", 3), 3);
    Prefs::SetInt("a", 4);
    EXPECT_EQ(Prefs::GetInt("a"), 4);
    EXPECT_TRUE(Prefs::IsOpen());
    EXPECT_EQ(Prefs::Path(), "");
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "preferences not opened; using a memory store"));

    // The static reset closes it: the next test starts from an empty store.
    platform::StaticReset::ResetAll();
    EXPECT_FALSE(Prefs::IsOpen());
    EXPECT_EQ(Prefs::GetInt("a", -1), -1);
}

TEST_F(PrefsTest, ValuesPersistAcrossCloseAndOpen) {
    TempDir dir;
    const std::string path = dir.File("nested/deeper/prefs.db");
    ASSERT_TRUE(Prefs::Open(path));  // creates the directories
    EXPECT_EQ(Prefs::Path(), path);
    Prefs::SetInt("Coin", 120);
    Prefs::SetFloat("Volume", 0.75f);
    Prefs::SetString("DefaultSkin", "Skin_Blue");
    // Set and then deleted, so the reopened file shows that deletions are stored as well as sets.
    Prefs::SetString("ShockBool", "False");
    Prefs::DeleteKey("ShockBool");
    Prefs::Close();
    EXPECT_FALSE(Prefs::IsOpen());
    EXPECT_EQ(Prefs::Path(), "");

    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetInt("Coin"), 120);
    EXPECT_EQ(Prefs::GetFloat("Volume"), 0.75f);
    EXPECT_EQ(Prefs::GetString("DefaultSkin"), "Skin_Blue");
    EXPECT_FALSE(Prefs::HasKey("ShockBool"));

    // Reopening while open switches files; the old one keeps its values.
    ASSERT_TRUE(Prefs::Open(dir.File("other.db")));
    // Values belong to the file: nothing from the first store may carry over into the second.
    EXPECT_FALSE(Prefs::HasKey("Coin"));
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetInt("Coin"), 120);
}

TEST_F(PrefsTest, TheFileCanBeReadAndSeededWithPlainSql) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("Coin", 7);
    Prefs::SetFloat("Speed", 1.5f);
    Prefs::SetString("DefaultSkin", "Skin_Red");
    // Readable by another connection while the store is open: each set is committed.
    EXPECT_EQ(Query(path, "SELECT key, kind, typeof(value), value FROM prefs ORDER BY key"),
              (std::vector<std::string>{"Coin|int|integer|7", "DefaultSkin|string|text|Skin_Red",
                                        "Speed|float|real|1.5"}));
    Prefs::Close();

    // A file made from scratch by the sqlite3 tool with the documented table.
    const std::string seeded = dir.File("seeded.db");
    // The value column has no declared type, so SQLite keeps '12' as text and 2 as an integer.
    // This table has no check on kind either, which lets the 'weird' row in.
    Sql(seeded,
        "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind TEXT NOT NULL, value);"
        "INSERT INTO prefs VALUES('TesselAudio', 'int', 0), ('Volume', 'float', 2),"
        " ('DefaultSkin', 'string', 'Skin_Green'), ('Coin', 'int', '12'),"
        " ('Huge', 'int', 9999999999), ('Odd', 'weird', 1);");
    ASSERT_TRUE(Prefs::Open(seeded));
    EXPECT_EQ(Prefs::GetInt("TesselAudio", 1), 0);
    EXPECT_EQ(Prefs::GetFloat("Volume"), 2.0f);  // an integer under 'float' is that float
    EXPECT_EQ(Prefs::GetString("DefaultSkin"), "Skin_Green");
    // Values that do not fit their kind read as missing.
    EXPECT_EQ(Prefs::GetInt("Coin", -1), -1);
    // 9999999999 is above the largest 32-bit int, 2147483647; it reads as missing rather than
    // being cut down to another number.
    EXPECT_EQ(Prefs::GetInt("Huge", -1), -1);
    EXPECT_EQ(Prefs::GetInt("Odd", -1), -1);
    // HasKey asks whether the row exists, not whether its value can be read.
    EXPECT_TRUE(Prefs::HasKey("Odd"));

    // The store's own table refuses unknown kinds.
    Prefs::Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // This is the file the store created itself, not the seeded one. The statement fails on the
    // kind 'bool', where the seeded table accepted 'weird'.
    EXPECT_NE(sqlite3_exec(db, "INSERT INTO prefs VALUES('x', 'bool', 1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(PrefsTest, FilesThatAreNotPreferencesAreRefusedAndLeftUnchanged) {
    TempDir dir;
    // One kind of unsuitable file: make builds it at the given path, and the loop below runs the
    // same checks on each.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"text.db", [](const std::string& p) { WriteBytes(p, "just some notes, not a database\n"); }},
        {"short.db", [](const std::string& p) { WriteBytes(p, "x"); }},  // shorter than a header
        {"long.db",
         [](const std::string& p) {
             std::string bytes;
             // Gives 0, 7, 14 and so on up to 252, then wraps to 3. The result is longer than a
             // database header but does not start like one.
             for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 256);
             WriteBytes(p, bytes);
         }},
        {"foreign.db",
         [](const std::string& p) {
             Sql(p,
                 "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO users VALUES(1, 'a');");
         }},
        {"foreign-wal.db",
         [](const std::string& p) {
             // Closing the last connection folds the log back and removes it, so what remains is a
             // single file whose header says WAL.
             Sql(p, "PRAGMA journal_mode=WAL; CREATE TABLE scores(v); INSERT INTO scores VALUES(3);");
         }},
        {"view.db",
         [](const std::string& p) {
             // Has the right name and column names, but a view cannot store rows.
             Sql(p, "CREATE VIEW prefs AS SELECT 1 AS key, 2 AS kind, 3 AS value;");
         }},
        {"shape.db",
         [](const std::string& p) {
             Sql(p, "CREATE TABLE prefs(name TEXT PRIMARY KEY, data); INSERT INTO prefs VALUES('a', 1);");
         }},
        {"nopk.db", [](const std::string& p) { Sql(p, "CREATE TABLE prefs(key TEXT, kind TEXT, value);"); }},
        // The right columns, but a table that would refuse or change the values stored in it.
        {"rowid-key.db",
         [](const std::string& p) {
             // An INTEGER PRIMARY KEY is the rowid itself, so a text key would be refused.
             Sql(p, "CREATE TABLE prefs(key INTEGER PRIMARY KEY, kind TEXT, value);");
         }},
        {"strict-int.db",
         [](const std::string& p) {
             // A STRICT table rejects text and fractional numbers in an INTEGER column.
             Sql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind TEXT, value INTEGER) STRICT;");
         }},
        {"int-affinity.db",
         [](const std::string& p) {
             // Without STRICT, INTEGER affinity converts quietly: the string "5" would be stored
             // as the number 5.
             Sql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind TEXT, value INTEGER);");
         }},
        {"nocase.db",
         [](const std::string& p) {
             // NOCASE makes "Coin" and "coin" one key, so setting one would overwrite the other.
             Sql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY COLLATE NOCASE, kind TEXT, value);");
         }},
        {"trigger.db",
         [](const std::string& p) {
             Sql(p,
                 "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind TEXT, value);"
                 "CREATE TRIGGER t BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'no'); END;");
         }},
        {"damaged.db",
         [](const std::string& p) {
             // 300 rows of 200 characters hold at least 60,000 bytes, well over the five pages
             // (20,480 bytes) asked for below.
             Sql(p,
                 "PRAGMA page_size = 4096; CREATE TABLE prefs(key TEXT PRIMARY KEY, kind TEXT, value);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO prefs SELECT 'k' || i, 'string', printf('%.200c', 'x') FROM n;");
             std::string bytes = ReadBytes(p);
             ASSERT_GT(bytes.size(), 5u * 4096);
             // Overwrites bytes 12288 to 16383, the fourth page. The header and the schema on page
             // one stay intact, so the damage shows only when the contents are examined.
             for (std::size_t i = 3 * 4096; i < 4 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
             WriteBytes(p, bytes);
         }},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        c.make(path);
        // Taken before Open, so the comparison afterwards catches even a small change, such as a
        // different journal mode in the header.
        const std::string before = ReadBytes(path);
        // An empty result would mean that the case was not built, and the comparison below would
        // prove nothing.
        ASSERT_FALSE(before.empty()) << c.name;

        LogCapture log;
        EXPECT_FALSE(Prefs::Open(path)) << c.name;
        EXPECT_FALSE(Prefs::IsOpen()) << c.name;
        EXPECT_TRUE(log.HasPart(LogLevel::Error, Quoted(path))) << c.name;
        EXPECT_FALSE(Prefs::LastError().empty()) << c.name;
        EXPECT_EQ(ReadBytes(path), before) << c.name;
        // A journal left here would show that a write transaction had been started on somebody
        // else's file.
        EXPECT_FALSE(fs::exists(path + "-journal")) << c.name;
    }
}

TEST_F(PrefsTest, ALockHeldByAnotherProgramDelaysSetsWithoutLosingThem) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    ASSERT_TRUE(Prefs::Open(path));
    ASSERT_TRUE(Prefs::SetInt("Coin", 1));
    ASSERT_TRUE(Prefs::SetString("gone", "x"));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Takes the write lock without changing anything: other connections can still read but cannot
    // commit.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    LogCapture log;
    EXPECT_FALSE(Prefs::SetInt("Coin", 2));  // not on disk yet
    EXPECT_FALSE(Prefs::SetFloat("Volume", 0.5f));
    EXPECT_FALSE(Prefs::DeleteKey("gone"));
    // Replaces the 2 that is still waiting. Only the latest change per key matters: the reads
    // below give 3, and 3 is what reaches the file.
    EXPECT_FALSE(Prefs::SetInt("Coin", 3));
    EXPECT_TRUE(Prefs::Waiting("Coin"));
    EXPECT_FALSE(Prefs::Waiting("gone2"));
    EXPECT_FALSE(Prefs::Flush());
    platform::Engine::Frame(1.0 / 60);  // still locked: kept for a later frame
    // Reads see the kept changes; the other program sees none of them.
    EXPECT_EQ(Prefs::GetInt("Coin"), 3);
    EXPECT_EQ(Prefs::GetFloat("Volume"), 0.5f);
    // A waiting change carries its kind too, so Volume read as a string is missing, just as it
    // would be from disk.
    EXPECT_EQ(Prefs::GetString("Volume", "-"), "-");
    EXPECT_FALSE(Prefs::HasKey("gone"));
    // Four refused changes, a failed Flush and a locked frame together give a single warning, and
    // no error, since nothing is lost.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.HasPart(LogLevel::Warning, Quoted(path)));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    platform::Engine::Frame(1.0 / 60);  // the end of the frame stores them
    EXPECT_EQ(Query(path, "SELECT key, value FROM prefs ORDER BY key"),
              (std::vector<std::string>{"Coin|3", "Volume|0.5"}));
    // With nothing left to store, Flush reports success.
    EXPECT_TRUE(Prefs::Flush());
    EXPECT_FALSE(Prefs::Waiting("Coin"));
    EXPECT_TRUE(Prefs::SetInt("Coin", 4));  // free again: straight to disk
    EXPECT_EQ(Query(path, "SELECT value FROM prefs WHERE key = 'Coin'"), std::vector<std::string>{"4"});
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

TEST_F(PrefsTest, ChangesKeptForALockedFileAreStoredAtClose) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    ASSERT_TRUE(Prefs::Open(path));
    ASSERT_TRUE(Prefs::SetInt("Coin", 1));
    // A child holds the write lock for a moment, then lets go; Close waits for it.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    // An SQLite connection must not be carried across a fork, so the child opens its own. It
    // leaves by _exit, which does not run destructors on the store inherited from the parent.
    if (pid == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ::_exit(3);
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(4);
        char c = 1;
        // Sent only once the lock is held, so the parent cannot run ahead of it.
        if (::write(fds[1], &c, 1) != 1) ::_exit(5);
        ::usleep(300000);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    ::close(fds[1]);
    char c = 0;
    // The parent has closed its own write end, so if the child dies early this read returns 0 and
    // the test fails instead of hanging.
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::close(fds[0]);
    // The child sleeps 0.3 s with the lock held, so this set meets it and is only kept. Close then
    // has to outlast the rest of the sleep for the 2 to reach the file.
    EXPECT_FALSE(Prefs::SetInt("Coin", 2));
    Prefs::Close();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Query(path, "SELECT value FROM prefs WHERE key = 'Coin'"), std::vector<std::string>{"2"});
}

TEST_F(PrefsTest, OpenWaitsForALockHeldAtStartUp) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    // A rollback-journal file, where another program's write lock also keeps readers out.
    Sql(path,
        "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind TEXT NOT NULL, value);"
        "INSERT INTO prefs VALUES('Coin', 'int', 5);");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ::_exit(3);
        // An exclusive lock on a rollback-journal file shuts out readers as well, so the store
        // cannot even check the table until the child commits 0.6 s later.
        if (sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE prefs SET value = 6", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            ::_exit(4);
        char c = 1;
        if (::write(fds[1], &c, 1) != 1) ::_exit(5);
        ::usleep(600000);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    ::close(fds[1]);
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::close(fds[0]);
    EXPECT_TRUE(Prefs::Open(path)) << Prefs::LastError();
    // 6 is the child's value, which became visible with its commit; 5 would mean that the store
    // had read around the lock.
    EXPECT_EQ(Prefs::GetInt("Coin"), 6);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(PrefsTest, AFailedSetReportsItAndKeepsTheOldValue) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    // Opened before the trigger is added, because Open refuses a table that already has one (the
    // trigger.db case above).
    ASSERT_TRUE(Prefs::Open(path));
    ASSERT_TRUE(Prefs::SetInt("Coin", 1));
    // Another program makes every write fail.
    Sql(path,
        "CREATE TRIGGER no_writes BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");

    LogCapture log;
    // Unlike a locked file, this failure is final: the change is not kept for later, and the read
    // below gives the old 1.
    EXPECT_FALSE(Prefs::SetInt("Coin", 2));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "\"Coin\""));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "disk says no"));
    EXPECT_NE(Prefs::LastError().find("disk says no"), std::string::npos);
    EXPECT_EQ(Prefs::GetInt("Coin"), 1);
    EXPECT_TRUE(Prefs::LastError().empty());  // the read succeeded
}

TEST_F(PrefsTest, DefaultPathFollowsXdgBaseDirectories) {
    // Puts a variable back when the test ends, even after a failed check. The optional keeps a
    // variable that was unset apart from one that was empty, so the first is removed again rather
    // than set to "".
    struct SavedEnv {
        const char* name;
        std::optional<std::string> value;
        explicit SavedEnv(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) value = v;
        }
        ~SavedEnv() {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    };
    SavedEnv xdg("XDG_DATA_HOME"), home("HOME");

    ::setenv("XDG_DATA_HOME", "/data/home/", 1);
    // The trailing slash of the variable must not be doubled in the path.
    EXPECT_EQ(Prefs::DefaultPath(), "/data/home/fistwave/prefs.db");
    ::setenv("HOME", "/home/player", 1);
    ::setenv("XDG_DATA_HOME", "relative/dir", 1);  // ignored: only absolute paths count
    EXPECT_EQ(Prefs::DefaultPath(), "/home/player/.local/share/fistwave/prefs.db");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Prefs::DefaultPath(), "/home/player/.local/share/fistwave/prefs.db");
}

// Child processes write while the parent watches; a killed child must lose nothing that was set.
class PrefsCrashTest : public PrefsTest {
protected:
    // Forks a child that opens `path` and runs `body`, writing one byte on the pipe after each
    // set returns. Returns the child's pid; the read end of the pipe is in `ackFd`.
    pid_t Spawn(const std::string& path, const std::function<void(int ackFd)>& body, int& ackFd) {
        // The pipe is made before the fork so that both processes hold it; each then closes the
        // end it does not use.
        int fds[2];
        if (::pipe(fds) != 0) ADD_FAILURE() << "pipe failed";
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // Exit codes other than 0 tell the parent which step failed: 3 is the open, 4 a write
            // to the pipe.
            if (!Prefs::Open(path)) ::_exit(3);
            body(fds[1]);
            ::_exit(0);  // no Close, no destructors
        }
        ::close(fds[1]);
        // The caller must close this descriptor. With the parent's write end shut, reading it
        // reports end of file once the child is gone.
        ackFd = fds[0];
        return pid;
    }

    // Call it only after the sets it vouches for have returned; a byte sent earlier would claim
    // values that may not be on disk.
    static void Ack(int fd) {
        char c = 1;
        if (::write(fd, &c, 1) != 1) ::_exit(4);
    }

    // Blocks until the wanted number of bytes has come or the child has ended, so a smaller result
    // means that the child stopped early.
    static int Acks(int fd, int wanted) {
        int got = 0;
        char buf[256];
        while (got < wanted) {
            // Asks for no more than is still missing: with 250 wanted and 100 received, the next
            // read takes at most 150. Later bytes stay in the pipe.
            ssize_t n =
                ::read(fd, buf, std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(wanted - got)));
            if (n <= 0) break;
            got += static_cast<int>(n);
        }
        return got;
    }

    TempDir _dir;
};

TEST_F(PrefsCrashTest, ValuesSetBeforeAnAbruptExitAreKept) {
    const std::string path = _dir.File("prefs.db");
    int fd = -1;
    pid_t pid = Spawn(
        path,
        [](int ack) {
            // One byte covers all five changes. The child then exits without Close, so what the
            // parent finds was stored by the calls themselves.
            Prefs::SetInt("Coin", 99);
            Prefs::SetFloat("Volume", 0.5f);
            Prefs::SetString("DefaultSkin", "Skin_Red");
            Prefs::SetString("gone", "x");
            Prefs::DeleteKey("gone");
            Ack(ack);
        },
        fd);
    EXPECT_EQ(Acks(fd, 1), 1);
    ::close(fd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetInt("Coin"), 99);
    EXPECT_EQ(Prefs::GetFloat("Volume"), 0.5f);
    EXPECT_EQ(Prefs::GetString("DefaultSkin"), "Skin_Red");
    EXPECT_FALSE(Prefs::HasKey("gone"));
}

TEST_F(PrefsCrashTest, AForeignDatabaseWithAnUnmergedLogIsLeftAlone) {
    // Another program died with its changes still in the write-ahead log beside its database.
    const std::string path = _dir.File("other.db");
    pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ::_exit(3);
        // Leaving without sqlite3_close is the point: closing the last connection would merge the
        // log into the database and delete it.
        int rc = sqlite3_exec(db,
                              "PRAGMA journal_mode=WAL; CREATE TABLE scores(v);"
                              "INSERT INTO scores VALUES(1), (2), (3);",
                              nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(fs::exists(path + "-wal"));
    // Both files are recorded, because the rows may so far exist only in the log.
    const std::string db = ReadBytes(path), wal = ReadBytes(path + "-wal");
    ASSERT_FALSE(wal.empty());

    LogCapture log;
    EXPECT_FALSE(Prefs::Open(path));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, Quoted(path)));
    // An ordinary SQLite open and close would fold the log into the database. Equal bytes in both
    // files show that the refusal did not do so.
    EXPECT_EQ(ReadBytes(path), db);
    EXPECT_EQ(ReadBytes(path + "-wal"), wal);
}

TEST_F(PrefsCrashTest, KillingTheProcessMidWriteLosesNoFinishedSet) {
    const std::string path = _dir.File("prefs.db");
    // Each round kills a child at a different point of its stream of sets, on the same file.
    const int killAfter[] = {1, 9, 60, 250};
    int round = 0;
    // Acknowledged count per round, kept because all rounds share one file and each later round
    // checks the earlier keys again.
    std::vector<int> acked;
    for (int k : killAfter) {
        int fd = -1;
        pid_t pid = Spawn(
            path,
            [round](int ack) {
                // Has no end of its own: only the kill stops the child, so it is in the middle of
                // its work when the signal comes.
                for (int i = 0;; ++i) {
                    Prefs::SetInt(RoundKey(round, i), i);
                    Prefs::SetInt("last", i);  // an update of an existing row
                    Ack(ack);
                }
            },
            fd);
        // Returns at the k-th byte while the child is still running, so the kill that follows
        // lands somewhere in a later set.
        int got = Acks(fd, k);
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(fd);
        // A child that failed to open the store would have exited by itself, and the round would
        // then have tested no kill at all.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended early: " << status;
        ASSERT_EQ(got, k);
        acked.push_back(got);

        // Integrity is checked on the file as the killed child left it.
        EXPECT_EQ(Query(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        ASSERT_TRUE(Prefs::Open(path)) << Prefs::LastError();
        for (int r = 0; r <= round; ++r)
            for (int i = 0; i < acked[static_cast<std::size_t>(r)]; ++i)
                ASSERT_EQ(Prefs::GetInt(RoundKey(r, i), -1), i) << "round " << r << " value " << i;
        // The child may have gone on setting after its last acknowledgement was read.
        EXPECT_GE(Prefs::GetInt("last", -1), got - 1);
        // Closed before the next fork, so the child does not inherit an open connection.
        Prefs::Close();
        ++round;
    }
}

// A crash at every write and sync of a new and of an existing store: afterwards the store opens,
// the file is intact and every acknowledged value is there.
TEST_F(PrefsCrashTest, ACrashAtAnyWriteOrSyncLeavesAStoreThatOpensWithEverythingAcknowledged) {
    constexpr int kSets = 5;
    const std::string path = _dir.File("prefs.db");
    auto removeFiles = [&] {
        // The side files must go too: an old log or journal beside a new database could be taken
        // for its own. Removing a file that is not there is no error.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix);
    };
    for (bool existing : {false, true}) {
        for (crashvfs::Crash how : {crashvfs::Crash::Before, crashvfs::Crash::Torn}) {
            bool finished = false;
            // Moves the crash one call later each time until a child gets through, which means n
            // has passed the last write or sync of the run. The limit of 1000 only stops a loop
            // that never gets there.
            for (long n = 1; n < 1000 && !finished; ++n) {
                // Reads like "new store, torn call 3", which is enough to repeat one failing run.
                SCOPED_TRACE((existing ? "existing store, " : "new store, ") +
                             std::string(how == crashvfs::Crash::Torn ? "torn " : "") + "call " +
                             std::to_string(n));
                removeFiles();
                if (existing) {
                    ASSERT_TRUE(Prefs::Open(path));
                    ASSERT_TRUE(Prefs::SetInt("Coin", 1000));
                    ASSERT_TRUE(Prefs::SetString("DefaultSkin", "Skin_Red"));
                    // The store is closed so that its files are complete and the fork below copies
                    // no open connection.
                    Prefs::Close();
                }
                int fds[2];
                ASSERT_EQ(::pipe(fds), 0);
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ::close(fds[0]);
                    // Installed in the child alone, and before Open: the parent's preparation and
                    // checks use the normal VFS, while the child's count also takes in the writes
                    // that create the store.
                    crashvfs::Install(n, how);
                    if (!Prefs::Open(path)) ::_exit(3);
                    for (int i = 0; i < kSets; ++i) {
                        // A set that reports failure ends the child with 4, so it cannot be
                        // mistaken for the injected crash.
                        if (!Prefs::SetInt(RoundKey(0, i), i) || !Prefs::SetInt("Coin", i)) ::_exit(4);
                        Ack(fds[1]);
                    }
                    ::_exit(0);
                }
                ::close(fds[1]);
                // Fewer than five bytes is normal here: the crash closes the pipe, and the number
                // received says which sets must have survived.
                const int acked = Acks(fds[0], kSets);
                ::close(fds[0]);
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                ASSERT_TRUE(WIFEXITED(status)) << status;
                const int code = WEXITSTATUS(status);
                ASSERT_TRUE(code == 0 || code == crashvfs::kCrashExit) << "child exit " << code;
                // Exit 0 means that call n was never reached. The checks below still run for this
                // last child, now with all five sets acknowledged.
                finished = code == 0;

                ASSERT_TRUE(Prefs::Open(path)) << Prefs::LastError();
                EXPECT_EQ(Query(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
                for (int i = 0; i < acked; ++i) EXPECT_EQ(Prefs::GetInt(RoundKey(0, i), -1), i);
                if (acked > 0) {
                    // With 3 acknowledgements Coin was last confirmed as 2, but the next set may
                    // have been committed just before the crash, so a higher value is allowed. The
                    // upper bound rules out the old 1000.
                    EXPECT_GE(Prefs::GetInt("Coin", -1), acked - 1);
                    EXPECT_LT(Prefs::GetInt("Coin", -1), kSets);
                } else if (existing) {
                    // Without an acknowledgement the first Coin set either took effect or did not:
                    // 0 or the old 1000, and nothing in between. A new store gets no such check,
                    // since Coin may not exist there yet.
                    const int coin = Prefs::GetInt("Coin", -1);
                    EXPECT_TRUE(coin == 1000 || coin == 0) << coin;
                }
                if (existing) {
                    // The child never touches this key, so losing it would mean that the crash had
                    // harmed data outside the change under way.
                    EXPECT_EQ(Prefs::GetString("DefaultSkin"), "Skin_Red");
                }
                // The recovered store takes new values as usual.
                EXPECT_TRUE(Prefs::SetInt("after", 1));
                Prefs::Close();
            }
            // Fails if the limit ran out first, since then the later crash points were never
            // tried.
            EXPECT_TRUE(finished) << "no run got through without a crash";
        }
    }
}

}  // namespace
