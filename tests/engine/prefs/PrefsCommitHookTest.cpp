// The commit hook a front-end sets to copy the store's file elsewhere once a change is durable
// (the browser copies its file system to IndexedDB).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/StaticReset.h"
#include "prefs/Prefs.h"
#include "scene/Engine.h"

namespace fs = std::filesystem;
using platform::Prefs;

namespace {

class HookDir {
public:
    HookDir() {
        const char* base = std::getenv("FISTWAVE_TEST_TMP");
        fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string pattern = (root / "prefs-hook-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + root.string());
        _path = pattern;
    }
    ~HookDir() {
        std::error_code ec;
        fs::remove_all(_path, ec);
    }
    HookDir(const HookDir&) = delete;
    HookDir& operator=(const HookDir&) = delete;
    std::string File(const std::string& name) const { return (_path / name).string(); }

private:
    fs::path _path;
};

// What another connection reads from the file now: "key=value" rows in key order.
std::vector<std::string> OnDisk(const std::string& path) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs ORDER BY key", -1, &st, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "=" +
                               reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

class PrefsCommitHookTest : public ::testing::Test {
protected:
    void SetUp() override { platform::StaticReset::ResetAll(); }
    void TearDown() override {
        Prefs::Close();
        Prefs::SetCommitHook(nullptr);
    }
    // Installs a hook that records what the file held each time it ran.
    void Watch(const std::string& path) {
        Prefs::SetCommitHook([this, path] { seen.push_back(OnDisk(path)); });
    }
    std::vector<std::vector<std::string>> seen;
};

TEST_F(PrefsCommitHookTest, RunsOnceAfterEachChangeIsOnDisk) {
    HookDir dir;
    const std::string path = dir.File("prefs.db");
    ASSERT_TRUE(Prefs::Open(path));
    Watch(path);
    using Rows = std::vector<std::string>;
    struct Step {
        const char* what;
        std::function<bool()> change;
        Rows after;
    };
    const Step steps[] = {
        {"SetInt", [] { return Prefs::SetInt("Coin", 7); }, Rows{"Coin=7"}},
        {"SetFloat", [] { return Prefs::SetFloat("Volume", 0.5f); }, Rows{"Coin=7", "Volume=0.5"}},
        {"SetString", [] { return Prefs::SetString("Name", "fist"); },
         Rows{"Coin=7", "Name=fist", "Volume=0.5"}},
        {"DeleteKey", [] { return Prefs::DeleteKey("Coin"); }, Rows{"Name=fist", "Volume=0.5"}},
        {"DeleteAll", [] { return Prefs::DeleteAll(); }, Rows{}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        ASSERT_TRUE(steps[i].change());
        ASSERT_EQ(seen.size(), i + 1);
        // The hook saw the change already committed, as any other reader of the file does.
        EXPECT_EQ(seen.back(), steps[i].after);
    }
    // Reads commit nothing.
    EXPECT_EQ(Prefs::GetInt("Coin", -1), -1);
    EXPECT_FALSE(Prefs::HasKey("Name"));
    EXPECT_EQ(seen.size(), std::size(steps));
}

TEST_F(PrefsCommitHookTest, ChangesKeptForALockedFileRunItOnceWhenStored) {
    HookDir dir;
    const std::string path = dir.File("prefs.db");
    ASSERT_TRUE(Prefs::Open(path));
    Watch(path);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(Prefs::SetInt("Coin", 1));
    EXPECT_FALSE(Prefs::SetInt("Gem", 2));
    platform::Engine::Frame(1.0 / 60);  // still locked
    EXPECT_TRUE(seen.empty());          // nothing was committed, so nothing to copy
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    platform::Engine::Frame(1.0 / 60);  // both kept changes stored in one transaction
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"Coin=1", "Gem=2"}));
}

TEST_F(PrefsCommitHookTest, NotForAMemoryStoreAndGoneAfterAStaticReset) {
    int calls = 0;
    Prefs::SetCommitHook([&calls] { ++calls; });
    Prefs::OpenInMemory();
    ASSERT_TRUE(Prefs::SetInt("Coin", 1));
    EXPECT_EQ(calls, 0);  // nothing on a file system to copy

    HookDir dir;
    ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));  // the hook outlives closing and opening stores
    ASSERT_TRUE(Prefs::SetInt("Coin", 2));
    EXPECT_EQ(calls, 1);

    platform::StaticReset::ResetAll();
    ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
    ASSERT_TRUE(Prefs::SetInt("Coin", 3));
    EXPECT_EQ(calls, 1);
}

}  // namespace
