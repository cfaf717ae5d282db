#pragma once
// Preferences store: integer, float and string values by key, kept in one SQLite file with the
// table prefs(key TEXT PRIMARY KEY, kind TEXT NOT NULL, value), kind 'int', 'float' or 'string'.
// Every set is its own durable transaction: once it returns true the value survives a killed
// process. While another program holds the write lock a set waits only briefly: the change is kept
// in memory (reads see it), stored on a later frame or at Close, and the first such set of a locked
// spell logs one warning. Main thread only.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Prefs {
public:
    /// Opens (creating when missing, with its directory) the store at `path`, closing any open one.
    /// False, with an error logged that names the path, when the file cannot be opened or is not a
    /// preferences database; such a file is left untouched and the store stays closed.
    static bool Open(const std::string& path);
    /// Opens an empty store that lives in memory until Close (tests, or no file wanted).
    static void OpenInMemory();
    /// Closes the store; the next call that needs a store opens a memory store with a warning.
    static void Close();
    /// True while a file or memory store is open.
    static bool IsOpen();
    /// The file of the open store; empty when closed or in memory.
    static std::string Path();
    /// $XDG_DATA_HOME/fistwave/prefs.db, else ~/.local/share/fistwave/prefs.db; empty when there
    /// is no home directory either.
    static std::string DefaultPath();

    /// Stores `value` under `key` as 'int'; true once it is on disk (failure is logged; false
    /// also while the change is kept for a locked file).
    static bool SetInt(std::string_view key, int value);
    /// The 'int' under `key`, or `def` when missing, stored under another kind, or out of range.
    static int GetInt(std::string_view key, int def = 0);
    /// Stores `value` under `key` as 'float' (NaN is kept as the text 'NaN'); true once on disk.
    static bool SetFloat(std::string_view key, float value);
    /// The 'float' under `key`, or `def` when missing or stored under another kind.
    static float GetFloat(std::string_view key, float def = 0.0f);
    /// Stores the bytes of `value` under `key` as 'string'; true once it is on disk.
    static bool SetString(std::string_view key, std::string_view value);
    /// The 'string' under `key`, or `def` when missing or stored under another kind.
    static std::string GetString(std::string_view key, std::string_view def = "");
    /// True when `key` holds a value of any kind.
    static bool HasKey(std::string_view key);
    /// Removes `key` (any kind); true when the store no longer holds it.
    static bool DeleteKey(std::string_view key);
    /// Removes every key; true on success.
    static bool DeleteAll();
    /// Does nothing: every set is already durable when it returns (or kept, see Flush).
    static void Save() {}
    /// Stores the changes kept while the file was locked, waiting only briefly; true when none is
    /// left. Runs by itself at the end of every frame while changes are kept.
    static bool Flush();
    /// True while a change of `key` is kept for a locked file (a set that returned false for it).
    static bool Waiting(std::string_view key);

    /// The message of the last failed operation; empty when the last operation succeeded.
    static const std::string& LastError();

    /// Calls `hook` after every change committed to a file store (a set, a delete, kept changes
    /// stored on a later frame), once per transaction; an empty function removes it. A front-end
    /// whose file system needs an explicit sync (the browser's IndexedDB) installs one. Back to
    /// none on a static reset.
    static void SetCommitHook(std::function<void()> hook);
};

}  // namespace platform
