#pragma once
// Crash injection for SQLite: a VFS over the default one that ends the process at the n-th write or
// sync of any file (database, rollback journal, write-ahead log), as a kill at that moment would.
// Meant for a forked child; what earlier writes reached the file system stays there.

namespace crashvfs {

/// Exit status of a process ended by the injected crash.
constexpr int kCrashExit = 77;

/// How the chosen call ends the process.
enum class Crash {
    Before,  ///< the call is not carried out
    Torn,    ///< a write stores its first half first (a sync is simply not carried out)
};

/// Makes the crash VFS the default; the `n`-th write or sync (counted from 1 over every file) then
/// ends the process with kCrashExit. Call once per process, before opening the database.
void Install(long n, Crash how);

/// Writes and syncs seen so far in this process.
long Calls();

}  // namespace crashvfs
