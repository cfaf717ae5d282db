/*
 * Puts a counting layer between SQLite and its default VFS so that a process can be ended at a
 * chosen write or sync. Install copies the real VFS, swaps in its own Open and registers the copy
 * as the default. Open then gives each file a method table that forwards to the real file kept
 * behind the wrapper. Write and Sync first step a counter shared by all files and exit when it
 * reaches the chosen number; the other file calls pass through uncounted.
 */
#include "engine/prefs/CrashVfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace crashvfs {
namespace {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
// At 0 no call crashes: the counter is stepped before it is compared, so the first call is already
// number 1.
long g_crashAt = 0;
long g_calls = 0;
Crash g_how = Crash::Before;

struct File {
    // Must stay the first member: SQLite hands back a pointer to it, and Real casts that pointer
    // to the whole File.
    sqlite3_file base;
    sqlite3_file* real;  // allocated right after this struct
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

// True when this call is the one that crashes.
bool Count() { return ++g_calls == g_crashAt; }

// The real file's memory lies inside the block SQLite allocated for the wrapper, so there is
// nothing to free here.
int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return Real(f)->pMethods->xRead(Real(f), buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    if (Count()) {
        // A 4096-byte page leaves 2048 new bytes in the file, with whatever stood there before
        // after them. A one-byte write has no half, so it is dropped as in Before.
        if (g_how == Crash::Torn && n > 1) Real(f)->pMethods->xWrite(Real(f), buf, n / 2, off);
        ::_exit(kCrashExit);
    }
    return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
    if (Count()) ::_exit(kCrashExit);
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
// WAL mode needs the shared-memory calls. They are not crash points, since the index they hold can
// be rebuilt from the log.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), off, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
    return Real(f)->pMethods->xUnfetch(Real(f), off, p);
}

// Memory-mapped I/O would write pages without xWrite; version 2 leaves it out.
const sqlite3_io_methods kMethods = {2,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // Zeroed so that the pMethods test below reads null if the real open fails without setting it.
    std::memset(file->real, 0, static_cast<std::size_t>(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    // SQLite calls xClose only when pMethods is set, and the real file needs the same.
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}

}  // namespace

void Install(long n, Crash how) {
    // A second call would find the crash VFS as the default and make it wrap itself.
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real) std::abort();
    // Copying keeps the real functions for deleting, access checks and the like, so those run
    // uncounted.
    g_vfs = *g_real;
    g_vfs.iVersion = 1;  // no system-call overrides: they would bypass the counting
    // SQLite allocates this many bytes per file: the wrapper plus the real file. With 64-bit
    // pointers File takes 16, so a real size of 120 gives 136.
    g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
    g_vfs.zName = "crashvfs";
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = Open;
    g_crashAt = n;
    g_calls = 0;
    g_how = how;
    if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK) std::abort();
}

long Calls() { return g_calls; }

}  // namespace crashvfs
