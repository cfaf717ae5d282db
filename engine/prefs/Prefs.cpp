#include "prefs/Prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "base/Trace.h"

namespace platform {
namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY, "
    "kind TEXT NOT NULL CHECK(kind IN ('int', 'float', 'string')), "
    "value)";

// One statement per operation, prepared once per open store; keys and values are always bound.
constexpr const char* kSqlGet = "SELECT value FROM prefs WHERE key = ?1 AND kind = ?2";
constexpr const char* kSqlSet =
    "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kSqlHas = "SELECT 1 FROM prefs WHERE key = ?1";
constexpr const char* kSqlDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kSqlDeleteAll = "DELETE FROM prefs";

constexpr int kBusyTimeoutMs = 2000;

struct Store {
    sqlite3* db = nullptr;
    std::string path;  // empty for a memory store
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* delAll = nullptr;
    std::string lastError;

    void CloseDb() {
        for (sqlite3_stmt** st : {&get, &set, &has, &del, &delAll}) {
            sqlite3_finalize(*st);
            *st = nullptr;
        }
        if (db) sqlite3_close(db);
        db = nullptr;
        path.clear();
    }

    ~Store() { CloseDb(); }
};

Store& State() {
    static Store store;
    static ResetHook hook([] {
        Prefs::Close();
        State().lastError.clear();
    });
    return store;
}

void Fail(std::string message) {
    Log::Error(message);
    State().lastError = std::move(message);
}

std::string Quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q += '"';
    q.append(s);
    q += '"';
    return q;
}

// Runs SQL without parameters; false (message in `error`) on failure.
bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
}

enum class Shape { Empty, Prefs, NotSqlite, Foreign, BadPrefs, Error };

struct Verdict {
    Shape shape;
    std::string detail;
};

// Looks at the schema with read-only queries; nothing in here writes to the file.
Verdict Classify(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT lower(name), type FROM sqlite_schema "
                                "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                                -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        Verdict v{(rc & 0xFF) == SQLITE_NOTADB ? Shape::NotSqlite : Shape::Error, sqlite3_errmsg(db)};
        sqlite3_finalize(st);
        return v;
    }
    bool hasPrefs = false;
    int others = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        if (name && type && std::string_view(name) == "prefs" && std::string_view(type) == "table") {
            hasPrefs = true;
        } else {
            ++others;
        }
    }
    if (rc != SQLITE_DONE) {
        Verdict v{(rc & 0xFF) == SQLITE_NOTADB ? Shape::NotSqlite : Shape::Error, sqlite3_errmsg(db)};
        sqlite3_finalize(st);
        return v;
    }
    sqlite3_finalize(st);
    if (!hasPrefs) {
        if (others > 0) return {Shape::Foreign, ""};
        return {Shape::Empty, ""};
    }

    // The prefs table must have exactly key (the primary key), kind and value.
    rc = sqlite3_prepare_v2(db, "SELECT lower(name), pk FROM pragma_table_info('prefs')", -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        Verdict v{Shape::Error, sqlite3_errmsg(db)};
        sqlite3_finalize(st);
        return v;
    }
    bool key = false, kind = false, value = false;
    int columns = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++columns;
        const auto* col = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string_view name = col ? col : "";
        int pk = sqlite3_column_int(st, 1);
        if (name == "key" && pk == 1) key = true;
        if (name == "kind" && pk == 0) kind = true;
        if (name == "value" && pk == 0) value = true;
    }
    sqlite3_finalize(st);
    if (columns != 3 || !key || !kind || !value) return {Shape::BadPrefs, ""};
    return {Shape::Prefs, ""};
}

// Reports a refused file; false when the file must not be used.
bool Accept(const std::string& path, const Verdict& v) {
    switch (v.shape) {
        case Shape::Empty:
        case Shape::Prefs:
            return true;
        case Shape::NotSqlite:
            Fail("preferences file " + Quoted(path) + " is not an SQLite database; it was left unchanged");
            return false;
        case Shape::Foreign:
            Fail("preferences file " + Quoted(path) +
                 " is an SQLite database without a prefs table; it was left unchanged");
            return false;
        case Shape::BadPrefs:
            Fail("preferences file " + Quoted(path) +
                 " has a prefs table without the columns key (primary key), kind and value; it was left "
                 "unchanged");
            return false;
        case Shape::Error:
            Fail("cannot read preferences file " + Quoted(path) + ": " + v.detail);
            return false;
    }
    return false;
}

bool Prepare(Store& s, std::string& error) {
    struct Item {
        sqlite3_stmt** st;
        const char* sql;
    };
    for (const Item& item : {Item{&s.get, kSqlGet}, Item{&s.set, kSqlSet}, Item{&s.has, kSqlHas},
                             Item{&s.del, kSqlDelete}, Item{&s.delAll, kSqlDeleteAll}}) {
        if (sqlite3_prepare_v3(s.db, item.sql, -1, SQLITE_PREPARE_PERSISTENT, item.st, nullptr) !=
            SQLITE_OK) {
            error = sqlite3_errmsg(s.db);
            return false;
        }
    }
    return true;
}

// A new file's directory entry is made durable too, not only its contents.
void SyncDirectory(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool OpenMemory(Store& s) {
    if (sqlite3_open_v2(":memory:", &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                        nullptr) != SQLITE_OK) {
        Fail(std::string("cannot open a memory preferences store: ") + sqlite3_errmsg(s.db));
        s.CloseDb();
        return false;
    }
    std::string error;
    if (!Exec(s.db, kCreateTable, error) || !Prepare(s, error)) {
        Fail("cannot open a memory preferences store: " + error);
        s.CloseDb();
        return false;
    }
    return true;
}

// The open store, or a memory store opened on the spot when the application never opened one.
Store* Ready() {
    Store& s = State();
    s.lastError.clear();
    if (s.db) return &s;
    Log::Warning("preferences not opened; using a memory store");
    return OpenMemory(s) ? &s : nullptr;
}

// Binds key and kind, runs `st` once, and leaves it ready for the next call.
struct Run {
    sqlite3_stmt* st;
    explicit Run(sqlite3_stmt* s) : st(s) {}
    ~Run() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
};

void BindText(sqlite3_stmt* st, int index, std::string_view text) {
    // A null pointer would bind SQL NULL; an empty view is the empty text.
    const char* data = text.data() ? text.data() : "";
    sqlite3_bind_text64(st, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

template <class BindValue>
bool Put(std::string_view key, const char* kind, BindValue&& bindValue) {
    Store* s = Ready();
    if (!s) return false;
    Run run(s->set);
    BindText(run.st, 1, key);
    sqlite3_bind_text(run.st, 2, kind, -1, SQLITE_STATIC);
    bindValue(run.st, 3);
    if (sqlite3_step(run.st) != SQLITE_DONE) {
        Fail("cannot store preference " + Quoted(key) + ": " + sqlite3_errmsg(s->db));
        return false;
    }
    return true;
}

// Calls `read` with the statement positioned on the value of `key` stored as `kind`; false when
// there is none (or the read failed, which is logged).
template <class Read>
bool Lookup(std::string_view key, const char* kind, Read&& read) {
    Store* s = Ready();
    if (!s) return false;
    Run run(s->get);
    BindText(run.st, 1, key);
    sqlite3_bind_text(run.st, 2, kind, -1, SQLITE_STATIC);
    int rc = sqlite3_step(run.st);
    if (rc == SQLITE_ROW) return read(run.st);
    if (rc != SQLITE_DONE) Fail("cannot read preference " + Quoted(key) + ": " + sqlite3_errmsg(s->db));
    return false;
}

}  // namespace

bool Prefs::Open(const std::string& path) {
    Close();
    Store& s = State();
    s.lastError.clear();
    if (path.empty()) {
        Fail("cannot open preferences: no file path (no home directory?)");
        return false;
    }
    const std::filesystem::path file(path);
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            Fail("cannot create the directory of preferences file " + Quoted(path) + ": " + ec.message());
            return false;
        }
    }
    const bool existed = std::filesystem::exists(file, ec);

    // Inspect an existing file on a read-only connection first: closing a read-write connection
    // can checkpoint a foreign database's write-ahead log into it, and a refused file must not change.
    if (existed) {
        sqlite3* ro = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &ro, SQLITE_OPEN_READONLY, nullptr);
        Verdict v = rc == SQLITE_OK ? Classify(ro) : Verdict{Shape::Error, sqlite3_errmsg(ro)};
        sqlite3_close(ro);
        if (!Accept(path, v)) return false;
    }

    if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        Fail("cannot open preferences file " + Quoted(path) + ": " + sqlite3_errmsg(s.db));
        s.CloseDb();
        return false;
    }
    sqlite3_extended_result_codes(s.db, 1);
    sqlite3_busy_timeout(s.db, kBusyTimeoutMs);

    // Checked again on this connection before any write, in case the file changed in between.
    if (!Accept(path, Classify(s.db))) {
        s.CloseDb();
        return false;
    }
    if (sqlite3_db_readonly(s.db, "main") == 1) {
        Fail("preferences file " + Quoted(path) + " is read-only");
        s.CloseDb();
        return false;
    }

    // WAL with a full sync makes each committed set durable with one fsync; a file system without
    // WAL keeps the rollback journal, which the same synchronous level makes durable too.
    std::string error;
    if (!Exec(s.db, "PRAGMA journal_mode = WAL", error) || !Exec(s.db, "PRAGMA synchronous = FULL", error) ||
        !Exec(s.db, kCreateTable, error) || !Prepare(s, error)) {
        Fail("cannot open preferences file " + Quoted(path) + ": " + error);
        s.CloseDb();
        return false;
    }
    if (!existed) SyncDirectory(file);
    s.path = path;
    return true;
}

void Prefs::OpenInMemory() {
    Close();
    Store& s = State();
    s.lastError.clear();
    OpenMemory(s);
}

void Prefs::Close() { State().CloseDb(); }

bool Prefs::IsOpen() { return State().db != nullptr; }

std::string Prefs::Path() { return State().path; }

std::string Prefs::DefaultPath() {
    auto trimmed = [](std::string dir) {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    };
    // XDG base directories: a relative XDG_DATA_HOME is invalid and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return trimmed(xdg) + "/fistwave/prefs.db";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
        home = h;
    } else {
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) return "";
    return trimmed(home) + "/.local/share/fistwave/prefs.db";
}

// Every successful set goes into the run trace as "pref".
template <class V>
static bool Traced(bool stored, std::string_view key, const V& value) {
    if (stored && Trace::IsOpen()) {
        nlohmann::ordered_json f;
        f["key"] = std::string(key);
        f["value"] = value;
        Trace::Write("pref", f);
    }
    return stored;
}

bool Prefs::SetInt(std::string_view key, int value) {
    const bool stored =
        Put(key, "int", [value](sqlite3_stmt* st, int i) { sqlite3_bind_int64(st, i, value); });
    return Traced(stored, key, value);
}

int Prefs::GetInt(std::string_view key, int def) {
    int result = def;
    Lookup(key, "int", [&](sqlite3_stmt* st) {
        if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) return false;
        sqlite3_int64 v = sqlite3_column_int64(st, 0);
        if (!std::in_range<int>(v)) return false;
        result = static_cast<int>(v);
        return true;
    });
    return result;
}

bool Prefs::SetFloat(std::string_view key, float value) {
    const bool stored = Put(key, "float", [value](sqlite3_stmt* st, int i) {
        // SQLite turns a bound NaN into NULL; keep it readable as a float.
        if (std::isnan(value)) {
            sqlite3_bind_text(st, i, "NaN", -1, SQLITE_STATIC);
        } else {
            sqlite3_bind_double(st, i, static_cast<double>(value));
        }
    });
    return Traced(stored, key, value);
}

float Prefs::GetFloat(std::string_view key, float def) {
    float result = def;
    Lookup(key, "float", [&](sqlite3_stmt* st) {
        switch (sqlite3_column_type(st, 0)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: {
                double d = sqlite3_column_double(st, 0);
                if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
                    return false;
                result = static_cast<float>(d);
                return true;
            }
            case SQLITE_TEXT:
                if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) != "NaN")
                    return false;
                result = std::numeric_limits<float>::quiet_NaN();
                return true;
            default:
                return false;
        }
    });
    return result;
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
    const bool stored = Put(key, "string", [value](sqlite3_stmt* st, int i) { BindText(st, i, value); });
    return Traced(stored, key, value);
}

std::string Prefs::GetString(std::string_view key, std::string_view def) {
    std::string result(def);
    Lookup(key, "string", [&](sqlite3_stmt* st) {
        if (sqlite3_column_type(st, 0) != SQLITE_TEXT) return false;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        result.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        return true;
    });
    return result;
}

bool Prefs::HasKey(std::string_view key) {
    Store* s = Ready();
    if (!s) return false;
    Run run(s->has);
    BindText(run.st, 1, key);
    int rc = sqlite3_step(run.st);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail("cannot read preference " + Quoted(key) + ": " + sqlite3_errmsg(s->db));
    return false;
}

bool Prefs::DeleteKey(std::string_view key) {
    Store* s = Ready();
    if (!s) return false;
    Run run(s->del);
    BindText(run.st, 1, key);
    if (sqlite3_step(run.st) != SQLITE_DONE) {
        Fail("cannot delete preference " + Quoted(key) + ": " + sqlite3_errmsg(s->db));
        return false;
    }
    return true;
}

bool Prefs::DeleteAll() {
    Store* s = Ready();
    if (!s) return false;
    Run run(s->delAll);
    if (sqlite3_step(run.st) != SQLITE_DONE) {
        Fail(std::string("cannot delete the preferences: ") + sqlite3_errmsg(s->db));
        return false;
    }
    return true;
}

const std::string& Prefs::LastError() { return State().lastError; }

}  // namespace platform
