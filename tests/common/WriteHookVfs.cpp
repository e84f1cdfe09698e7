/*
 * Registers a SQLite file system that becomes the default while a TWriteHookVfs lives, forwarding
 * to the system's default. Each file SQLite opens through it is a TFile whose real file sits in
 * the same allocation right after it. One method table shared by all files copies the real file's
 * methods but routes writes through Write, which asks the hook first. All state is held in
 * globals, so the constructor refuses a second instance until the first is destroyed.
 */
#include "WriteHookVfs.h"

#include <algorithm>
#include <sqlite3.h>
#include <stdexcept>

namespace {

TWriteHookVfs::THook Hook;
sqlite3_vfs* Real = nullptr;
sqlite3_vfs Shim;
sqlite3_io_methods Methods;

// Base comes first so that the sqlite3_file pointer SQLite hands back can be cast to a TFile.
struct TFile {
    sqlite3_file Base;
    sqlite3_file* Real;
    bool Log;
};

sqlite3_file* R(sqlite3_file* f)
{
    return reinterpret_cast<TFile*>(f)->Real;
}

int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    // A non-OK code from the hook becomes the write's result, and the real write is skipped.
    if (Hook)
        if (const int code = Hook(reinterpret_cast<TFile*>(f)->Log); code != SQLITE_OK)
            return code;
    return R(f)->pMethods->xWrite(R(f), data, amount, offset);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = reinterpret_cast<TFile*>(file);
    // SQLite allocates szOsFile bytes per file, which the constructor sets to sizeof(TFile) plus
    // the real size, so the real file's storage starts right after the TFile.
    f->Real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->Log = (flags & SQLITE_OPEN_WAL) != 0;
    const int code = Real->xOpen(Real, name, f->Real, flags, outFlags);
    // With no methods on the real file, none are set here either, so SQLite does not call xClose
    // on a file that never opened.
    f->Base.pMethods = f->Real->pMethods ? &Methods : nullptr;
    // The shared table is filled on the first open that yields methods and reused by later files;
    // the constructor clears it so each instance rebuilds it.
    if (f->Real->pMethods && Methods.xClose == nullptr) {
        // every method but the writes passes through
        Methods = *f->Real->pMethods;
        // Capped at 3, the last version whose methods (the shared-memory ones and xFetch/xUnfetch)
        // are all forwarded here.
        Methods.iVersion = std::min(f->Real->pMethods->iVersion, 3);
        Methods.xClose = [](sqlite3_file* x) { return R(x)->pMethods->xClose(R(x)); };
        Methods.xRead = [](sqlite3_file* x, void* d, int n, sqlite3_int64 o) { return R(x)->pMethods->xRead(R(x), d, n, o); };
        Methods.xWrite = Write;
        Methods.xTruncate = [](sqlite3_file* x, sqlite3_int64 size) { return R(x)->pMethods->xTruncate(R(x), size); };
        Methods.xSync = [](sqlite3_file* x, int flags) { return R(x)->pMethods->xSync(R(x), flags); };
        Methods.xFileSize = [](sqlite3_file* x, sqlite3_int64* size) { return R(x)->pMethods->xFileSize(R(x), size); };
        Methods.xLock = [](sqlite3_file* x, int l) { return R(x)->pMethods->xLock(R(x), l); };
        Methods.xUnlock = [](sqlite3_file* x, int l) { return R(x)->pMethods->xUnlock(R(x), l); };
        Methods.xCheckReservedLock = [](sqlite3_file* x, int* out) { return R(x)->pMethods->xCheckReservedLock(R(x), out); };
        Methods.xFileControl = [](sqlite3_file* x, int op, void* arg) { return R(x)->pMethods->xFileControl(R(x), op, arg); };
        Methods.xSectorSize = [](sqlite3_file* x) { return R(x)->pMethods->xSectorSize(R(x)); };
        Methods.xDeviceCharacteristics = [](sqlite3_file* x) { return R(x)->pMethods->xDeviceCharacteristics(R(x)); };
        Methods.xShmMap = [](sqlite3_file* x, int region, int size, int extend, void volatile** p) {
            return R(x)->pMethods->xShmMap(R(x), region, size, extend, p);
        };
        Methods.xShmLock = [](sqlite3_file* x, int offset, int n, int flags) { return R(x)->pMethods->xShmLock(R(x), offset, n, flags); };
        Methods.xShmBarrier = [](sqlite3_file* x) { R(x)->pMethods->xShmBarrier(R(x)); };
        Methods.xShmUnmap = [](sqlite3_file* x, int del) { return R(x)->pMethods->xShmUnmap(R(x), del); };
        Methods.xFetch = [](sqlite3_file* x, sqlite3_int64 o, int n, void** p) { return R(x)->pMethods->xFetch(R(x), o, n, p); };
        Methods.xUnfetch = [](sqlite3_file* x, sqlite3_int64 o, void* p) { return R(x)->pMethods->xUnfetch(R(x), o, p); };
    }
    return code;
}

} // namespace

TWriteHookVfs::TWriteHookVfs(THook hook)
{
    if (Real)
        throw std::logic_error("TWriteHookVfs: one at a time");
    Hook = std::move(hook);
    Real = sqlite3_vfs_find(nullptr);
    Shim = *Real;
    // Version 2 makes SQLite ignore the version 3 system-call members copied from the real file
    // system, which are not forwarded.
    Shim.iVersion = 2;
    Shim.zName = "tervane-write-hook";
    Shim.szOsFile = int(sizeof(TFile)) + Real->szOsFile;
    // sqlite3_vfs_register links the file system into its own list.
    Shim.pNext = nullptr;
    Shim.xOpen = Open;
    Shim.xDelete = [](sqlite3_vfs*, const char* name, int sync) { return Real->xDelete(Real, name, sync); };
    Shim.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) { return Real->xAccess(Real, name, flags, out); };
    Shim.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) { return Real->xFullPathname(Real, name, n, out); };
    Shim.xRandomness = [](sqlite3_vfs*, int n, char* out) { return Real->xRandomness(Real, n, out); };
    Shim.xSleep = [](sqlite3_vfs*, int us) { return Real->xSleep(Real, us); };
    Shim.xCurrentTime = [](sqlite3_vfs*, double* t) { return Real->xCurrentTime(Real, t); };
    Shim.xGetLastError = [](sqlite3_vfs*, int n, char* out) { return Real->xGetLastError(Real, n, out); };
    Shim.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) { return Real->xCurrentTimeInt64(Real, t); };
    Methods = {};
    // The 1 makes it the default, so connections that name no file system go through it.
    sqlite3_vfs_register(&Shim, 1);
}

TWriteHookVfs::~TWriteHookVfs()
{
    sqlite3_vfs_unregister(&Shim);
    Hook = nullptr;
    // Clearing Real lets the next instance pass the one-at-a-time check.
    Real = nullptr;
}
