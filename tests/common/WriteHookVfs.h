#pragma once
// A SQLite file system in front of the system's one, for the tests of the recovery store.
#include <functional>

/// Made SQLite's default file system while it lives: every call passes through to the system's,
/// but each write first goes to a hook, which may fail it as a full disk would, or stop the
/// process in the middle of a record for a test to kill it there. One at a time.
class TWriteHookVfs {
public:
    /// `log`: the file written is a write-ahead log. A result other than SQLITE_OK (0) is the
    /// write's own, and the write does not happen.
    using THook = std::function<int(bool log)>;

    explicit TWriteHookVfs(THook hook);
    ~TWriteHookVfs();
    TWriteHookVfs(const TWriteHookVfs&) = delete;
    TWriteHookVfs& operator=(const TWriteHookVfs&) = delete;
};
