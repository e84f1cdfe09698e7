#pragma once

#include "platform/paths/LocalFiles.h"

#include <cerrno>
#include <unistd.h>

namespace FullDisk {

/// A write(2) for LocalFiles::SetWriteFunction: writes at most half of what is asked, then
/// reports a full disk, as a disk that fills up in the middle of a file.
inline long HalfThenFull(int fd, const void* buffer, unsigned long count)
{
    static thread_local bool wroteHalf = false;
    if (!wroteHalf && count > 1) {
        wroteHalf = true;
        return long(::write(fd, buffer, count / 2));
    }
    wroteHalf = false;
    errno = ENOSPC;
    return -1;
}

/// While it lives, every write of LocalFiles stops half-way on a full disk.
class TInjected {
public:
    TInjected() { LocalFiles::SetWriteFunction(HalfThenFull); }
    ~TInjected() { LocalFiles::SetWriteFunction(nullptr); }
    TInjected(const TInjected&) = delete;
    TInjected& operator=(const TInjected&) = delete;
};

} // namespace FullDisk
