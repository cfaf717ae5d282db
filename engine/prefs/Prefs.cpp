#include "prefs/Prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/Log.h"
#include "base/StaticReset.h"
#include "base/Trace.h"
#include "scene/Engine.h"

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

// Opening and closing may wait for another program's lock; a set during play waits only briefly
// and otherwise keeps its value for a later frame, so a held lock never freezes the frame loop.
constexpr int kBusyTimeoutMs = 2000;
constexpr int kSetWaitMs = 10;

// A change that could not be stored yet because another program held the write lock.
struct Pending {
    const char* kind = nullptr;  // nullptr: delete the key
    std::variant<sqlite3_int64, double, std::string> value;
    nlohmann::ordered_json traced;  // the value as the run trace shows it
};

struct Store {
    sqlite3* db = nullptr;
    std::string path;  // empty for a memory store
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* delAll = nullptr;
    std::string lastError;
    std::map<std::string, Pending, std::less<>> pending;
    bool pendingDeleteAll = false;  // applied before `pending`
    bool warnedLocked = false;
    int retryHook = 0;
    std::function<void()> onCommit;  // survives Close; cleared by a static reset

    bool HasPending() const { return pendingDeleteAll || !pending.empty(); }

    void CloseDb() {
        pending.clear();
        pendingDeleteAll = false;
        warnedLocked = false;
        if (retryHook) Engine::RemoveHook(retryHook);
        retryHook = 0;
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
        State().onCommit = nullptr;
    });
    return store;
}

void Fail(std::string message) {
    Log::Error(message);
    State().lastError = std::move(message);
}

// A transaction on the file store has committed.
void Committed(const Store& s) {
    if (!s.path.empty() && s.onCommit) s.onCommit();
}

// A path or key in double quotes, its control bytes escaped so that a message stays one line.
std::string Quoted(std::string_view s) {
    static const char* const kHex = "0123456789abcdef";
    std::string q;
    q.reserve(s.size() + 2);
    q += '"';
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            q += "\\x";
            q += kHex[c >> 4];
            q += kHex[c & 15];
        } else {
            q += ch;
        }
    }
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

enum class Shape { Empty, Prefs, NotSqlite, Foreign, BadPrefs, Damaged, Recover, Error };

struct Verdict {
    Shape shape;
    std::string detail;
};

// A read that fails because the file needs SQLite's crash recovery (a hot rollback journal or an
// unrecovered write-ahead log), which only a writable connection can carry out.
Verdict ReadFailure(sqlite3* db, int rc) {
    if ((rc & 0xFF) == SQLITE_NOTADB) return {Shape::NotSqlite, sqlite3_errmsg(db)};
    if ((rc & 0xFF) == SQLITE_READONLY) return {Shape::Recover, sqlite3_errmsg(db)};
    return {Shape::Error, sqlite3_errmsg(db)};
}

// Looks at the schema with read-only queries; nothing in here writes to the file.
Verdict Classify(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT lower(name), type FROM sqlite_schema "
                                "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                                -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        Verdict v = ReadFailure(db, rc);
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
        Verdict v = ReadFailure(db, rc);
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

    // Damaged pages would make every later set fail; the file is small, so check all of it.
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        Verdict v = ReadFailure(db, rc);
        sqlite3_finalize(st);
        return v;
    }
    std::string first;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (first.empty()) first = text ? text : "";
    }
    Verdict v{Shape::Prefs, ""};
    if (rc != SQLITE_DONE)
        v = {Shape::Damaged, sqlite3_errmsg(db)};
    else if (first != "ok")
        v = {Shape::Damaged, first};
    sqlite3_finalize(st);
    return v;
}

// Stores one value of each kind inside a transaction that is rolled back, and reads them back: a
// table whose column types, constraints or triggers would reject or change the store's values is
// found here, before anything is written. Empty when the table is usable, else the reason.
std::string ProbeTable(sqlite3* db) {
    std::string error;
    if (!Exec(db, "BEGIN", error)) return error;
    const bool stored = Exec(db,
                             "INSERT INTO prefs(key, kind, value) VALUES"
                             " ('Probe', 'int', 1), ('probe', 'float', 1.5), ('12', 'string', '12') "
                             "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                             error);
    if (stored) {
        sqlite3_stmt* st = nullptr;
        int rc =
            sqlite3_prepare_v2(db,
                               "SELECT count(*) FROM prefs WHERE (key, kind, typeof(key), typeof(value), "
                               "value) IN (VALUES ('Probe', 'int', 'text', 'integer', 1), "
                               "('probe', 'float', 'text', 'real', 1.5), "
                               "('12', 'string', 'text', 'text', '12'))",
                               -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            if (sqlite3_column_int(st, 0) != 3) error = "values do not read back as they were stored";
        } else {
            error = sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
    }
    std::string ignored;
    Exec(db, "ROLLBACK", ignored);
    return error;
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
        case Shape::Damaged:
            Fail("preferences file " + Quoted(path) + " is damaged (" + v.detail +
                 "); it was left unchanged");
            return false;
        case Shape::Recover:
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

// True for an empty file or one that begins with SQLite's header.
bool StartsAsSqlite(const std::string& path) {
    static constexpr char kHeader[] = "SQLite format 3";  // with its NUL: 16 bytes
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // left to SQLite, which reports why it cannot open it
    char head[sizeof kHeader] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n == 0) return true;
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kHeader, sizeof head) == 0;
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

bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

void BindPending(sqlite3_stmt* st, int index, const Pending& p) {
    if (const auto* i = std::get_if<sqlite3_int64>(&p.value)) {
        sqlite3_bind_int64(st, index, *i);
    } else if (const auto* d = std::get_if<double>(&p.value)) {
        sqlite3_bind_double(st, index, *d);
    } else {
        BindText(st, index, std::get<std::string>(p.value));
    }
}

void TracePref(std::string_view key, const nlohmann::ordered_json& value) {
    if (!Trace::IsOpen()) return;
    nlohmann::ordered_json f;
    f["key"] = std::string(key);
    f["value"] = value;
    Trace::Write("pref", f);
}

// Runs one change; SQLITE_DONE on success.
int Apply(Store& s, std::string_view key, const Pending& p) {
    if (!p.kind) {
        Run run(s.del);
        BindText(run.st, 1, key);
        return sqlite3_step(run.st);
    }
    Run run(s.set);
    BindText(run.st, 1, key);
    sqlite3_bind_text(run.st, 2, p.kind, -1, SQLITE_STATIC);
    BindPending(run.st, 3, p);
    return sqlite3_step(run.st);
}

void RetryOnLaterFrames(Store& s);

// Notes that changes wait for another program's write lock, warning once per locked spell.
void WaitForLock(Store& s) {
    if (!s.warnedLocked) {
        Log::Warning("preferences file " + Quoted(s.path) +
                     " is locked by another program; changes are kept and stored when it is free");
        s.warnedLocked = true;
    }
    s.lastError = "preferences file " + Quoted(s.path) + " is locked; the change is stored later";
    RetryOnLaterFrames(s);
}

// Keeps a change that met another program's write lock, to be stored on a later frame.
void Defer(Store& s, std::string key, Pending p) {
    s.pending.insert_or_assign(std::move(key), std::move(p));
    WaitForLock(s);
}

// Stores the kept changes in one transaction; false while the lock is still held. A change that
// fails for another reason is reported and dropped, as a failed set is.
bool FlushPending(Store& s) {
    if (!s.HasPending()) return true;
    if (!s.db) return false;
    std::string error;
    if (!Exec(s.db, "BEGIN IMMEDIATE", error)) {
        if (IsBusy(sqlite3_errcode(s.db))) return false;
        // Not a lock: retrying would fail every frame, so the changes fail as a set would.
        Fail("cannot store " + std::to_string(s.pending.size()) + " kept preferences: " + error);
        s.pending.clear();
        s.pendingDeleteAll = false;
        s.warnedLocked = false;
        return true;
    }
    if (s.pendingDeleteAll) {
        Run run(s.delAll);
        if (sqlite3_step(run.st) != SQLITE_DONE)
            Fail(std::string("cannot delete the preferences: ") + sqlite3_errmsg(s.db));
    }
    std::vector<std::pair<std::string, nlohmann::ordered_json>> stored;
    for (const auto& [key, p] : s.pending) {
        if (Apply(s, key, p) == SQLITE_DONE) {
            if (p.kind) stored.emplace_back(key, p.traced);
        } else {
            Fail("cannot store preference " + Quoted(key) + ": " + sqlite3_errmsg(s.db));
        }
    }
    if (!Exec(s.db, "COMMIT", error)) {
        const bool busy = IsBusy(sqlite3_errcode(s.db));
        std::string ignored;
        Exec(s.db, "ROLLBACK", ignored);
        if (busy) return false;
        Fail("cannot store " + std::to_string(s.pending.size()) + " kept preferences: " + error);
        s.pending.clear();
        s.pendingDeleteAll = false;
        s.warnedLocked = false;
        return true;
    }
    s.pending.clear();
    s.pendingDeleteAll = false;
    s.warnedLocked = false;
    for (const auto& [key, value] : stored) TracePref(key, value);
    Committed(s);
    return true;
}

void RetryOnLaterFrames(Store& s) {
    if (s.retryHook) return;
    s.retryHook = Engine::AddHook(FrameStage::EndOfFrame, [] {
        Store& st = State();
        if (!FlushPending(st) && st.db) return;
        Engine::RemoveHook(st.retryHook);
        st.retryHook = 0;
    });
}

// The kept change of `key`, if any; `cleared` is true when a kept DeleteAll hides older values.
const Pending* PendingFor(const Store& s, std::string_view key, bool& cleared) {
    cleared = s.pendingDeleteAll;
    auto it = s.pending.find(key);
    return it == s.pending.end() ? nullptr : &it->second;
}

// Stores or keeps one change. True once it is on disk.
bool Put(std::string_view key, Pending p) {
    Store* s = Ready();
    if (!s) return false;
    // Kept changes go first, so that an older value never lands after a newer one.
    if (s->HasPending() && !FlushPending(*s)) {
        Defer(*s, std::string(key), std::move(p));
        return false;
    }
    const int rc = Apply(*s, key, p);
    if (rc == SQLITE_DONE) {
        if (p.kind) TracePref(key, p.traced);
        Committed(*s);
        return true;
    }
    if (IsBusy(rc) && !s->path.empty()) {
        Defer(*s, std::string(key), std::move(p));
        return false;
    }
    Fail((p.kind ? "cannot store preference " : "cannot delete preference ") + Quoted(key) + ": " +
         sqlite3_errmsg(s->db));
    return false;
}

// Calls `read` with the statement positioned on the value of `key` stored as `kind`; false when
// there is none (or the read failed, which is logged). A kept change of `key` is read instead.
template <class Read, class ReadPending>
bool Lookup(std::string_view key, const char* kind, Read&& read, ReadPending&& readPending) {
    Store* s = Ready();
    if (!s) return false;
    bool cleared = false;
    if (const Pending* p = PendingFor(*s, key, cleared))
        return p->kind && std::string_view(p->kind) == kind && readPending(*p);
    if (cleared) return false;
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
    // A file left by a crash mid-write cannot be read there: only a writable connection rolls its
    // journal back, so that verdict is left to the writable connection below.
    // SQLite reads a file too short for its header as an empty database and would write over it;
    // a file that does not start with the header is someone else's, unless a journal beside it
    // can still restore it.
    if (existed && !StartsAsSqlite(path) && !std::filesystem::exists(path + "-journal", ec) &&
        !std::filesystem::exists(path + "-wal", ec)) {
        Accept(path, Verdict{Shape::NotSqlite, ""});
        return false;
    }
    if (existed) {
        sqlite3* ro = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &ro, SQLITE_OPEN_READONLY, nullptr);
        Verdict v{Shape::Error, ""};
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(ro, 1);
            sqlite3_busy_timeout(ro, kBusyTimeoutMs);
            v = Classify(ro);
        } else {
            v.detail = sqlite3_errmsg(ro);
        }
        sqlite3_close(ro);
        if (v.shape != Shape::Recover && !Accept(path, v)) return false;
    }

    if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        Fail("cannot open preferences file " + Quoted(path) + ": " + sqlite3_errmsg(s.db));
        s.CloseDb();
        return false;
    }
    sqlite3_extended_result_codes(s.db, 1);
    sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
    // Until the file is accepted, closing this connection must not merge a log into it.
    sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // Checked again on this connection before any write, in case the file changed in between.
    const Verdict verdict = Classify(s.db);
    if (!Accept(path, verdict)) {
        s.CloseDb();
        return false;
    }
    if (sqlite3_db_readonly(s.db, "main") == 1) {
        Fail("preferences file " + Quoted(path) + " is read-only");
        s.CloseDb();
        return false;
    }
    if (verdict.shape == Shape::Prefs) {
        if (std::string why = ProbeTable(s.db); !why.empty()) {
            Fail("preferences file " + Quoted(path) +
                 " has a prefs table that cannot hold the store's values (" + why +
                 "); it was left unchanged");
            s.CloseDb();
            return false;
        }
    }
    sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    // WAL with a full sync makes each committed set durable with one fsync; a file system without
    // WAL keeps the rollback journal, which the same synchronous level makes durable too.
    std::string error;
    if (!Exec(s.db, "PRAGMA journal_mode = WAL", error) || !Exec(s.db, "PRAGMA synchronous = FULL", error) ||
        !Exec(s.db, kCreateTable, error) || !Prepare(s, error)) {
        Fail("cannot open preferences file " + Quoted(path) + ": " + error);
        s.CloseDb();
        return false;
    }
    sqlite3_busy_timeout(s.db, kSetWaitMs);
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

void Prefs::Close() {
    Store& s = State();
    if (s.db && s.HasPending()) {
        // At exit a held lock is worth waiting for, as at start-up.
        sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
        if (!FlushPending(s))
            Log::Error("preferences file " + Quoted(s.path) + " stayed locked; " +
                       std::to_string(s.pending.size()) + " changes were not stored");
    }
    s.CloseDb();
}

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

bool Prefs::SetInt(std::string_view key, int value) {
    return Put(key, Pending{"int", sqlite3_int64{value}, value});
}

int Prefs::GetInt(std::string_view key, int def) {
    int result = def;
    Lookup(
        key, "int",
        [&](sqlite3_stmt* st) {
            if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) return false;
            sqlite3_int64 v = sqlite3_column_int64(st, 0);
            if (!std::in_range<int>(v)) return false;
            result = static_cast<int>(v);
            return true;
        },
        [&](const Pending& p) {
            result = static_cast<int>(std::get<sqlite3_int64>(p.value));
            return true;
        });
    return result;
}

bool Prefs::SetFloat(std::string_view key, float value) {
    // SQLite turns a bound NaN into NULL; keep it readable as a float.
    Pending p{"float", static_cast<double>(value), value};
    if (std::isnan(value)) p.value = std::string("NaN");
    return Put(key, std::move(p));
}

float Prefs::GetFloat(std::string_view key, float def) {
    float result = def;
    Lookup(
        key, "float",
        [&](sqlite3_stmt* st) {
            switch (sqlite3_column_type(st, 0)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT: {
                    double d = sqlite3_column_double(st, 0);
                    if (std::isfinite(d) &&
                        std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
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
        },
        [&](const Pending& p) {
            const auto* d = std::get_if<double>(&p.value);
            result = d ? static_cast<float>(*d) : std::numeric_limits<float>::quiet_NaN();
            return true;
        });
    return result;
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
    return Put(key, Pending{"string", std::string(value), std::string(value)});
}

std::string Prefs::GetString(std::string_view key, std::string_view def) {
    std::string result(def);
    Lookup(
        key, "string",
        [&](sqlite3_stmt* st) {
            if (sqlite3_column_type(st, 0) != SQLITE_TEXT) return false;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            result.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            return true;
        },
        [&](const Pending& p) {
            result = std::get<std::string>(p.value);
            return true;
        });
    return result;
}

bool Prefs::HasKey(std::string_view key) {
    Store* s = Ready();
    if (!s) return false;
    bool cleared = false;
    if (const Pending* p = PendingFor(*s, key, cleared)) return p->kind != nullptr;
    if (cleared) return false;
    Run run(s->has);
    BindText(run.st, 1, key);
    int rc = sqlite3_step(run.st);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail("cannot read preference " + Quoted(key) + ": " + sqlite3_errmsg(s->db));
    return false;
}

bool Prefs::DeleteKey(std::string_view key) { return Put(key, Pending{}); }

bool Prefs::DeleteAll() {
    Store* s = Ready();
    if (!s) return false;
    if (!s->HasPending() || FlushPending(*s)) {
        Run run(s->delAll);
        const int rc = sqlite3_step(run.st);
        if (rc == SQLITE_DONE) {
            Committed(*s);
            return true;
        }
        if (!IsBusy(rc) || s->path.empty()) {
            Fail(std::string("cannot delete the preferences: ") + sqlite3_errmsg(s->db));
            return false;
        }
    }
    s->pending.clear();
    s->pendingDeleteAll = true;
    WaitForLock(*s);
    return false;
}

bool Prefs::Waiting(std::string_view key) {
    const Store& s = State();
    return s.pending.find(key) != s.pending.end();
}

bool Prefs::Flush() {
    Store& s = State();
    return FlushPending(s);
}

const std::string& Prefs::LastError() { return State().lastError; }

void Prefs::SetCommitHook(std::function<void()> hook) { State().onCommit = std::move(hook); }

}  // namespace platform
