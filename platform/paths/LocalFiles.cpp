/*
 * Provides whole-file reading and writing on POSIX. Read tells a missing file from an unreadable
 * one. Replace and TAtomicFile write a temporary file beside the target and rename it over it, and
 * Append adds a block with O_APPEND and takes it back on failure. Writes go through WriteAll and
 * the replaceable WriteFunction. TAtomicFile is used as Open, any number of Write calls, then
 * Commit; its destructor removes the temporary file unless Commit renamed it.
 */
#include "platform/paths/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

long SystemWrite(int fd, const void* buffer, unsigned long count)
{
    return long(::write(fd, buffer, count));
}

// Process-wide; SetWriteFunction swaps it so tests can make writes fail.
LocalFiles::TWriteFunction WriteFunction = SystemWrite;

// Loops because write may store fewer bytes than asked: for 100 bytes, a return of 60 moves p on
// by 60 and asks for the remaining 40. EINTR retries; a return of 0 is reported as ENOSPC, since
// looping on it would never end.
bool WriteAll(int fd, const char* p, qsizetype left, int* error)
{
    while (left > 0) {
        const long written = WriteFunction(fd, p, static_cast<unsigned long>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (written == 0) {
            *error = ENOSPC;
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

// The folder's entry of the renamed file reaches the disk too, or a crash could bring the old
// content back after the program said the file was saved.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace LocalFiles {

TReadStatus Read(const QString& localPath, QByteArray* data, QString* reason)
{
    data->clear();
    const QFileInfo info(localPath);
    // A dangling link has exists false but isSymLink true, so it goes on to open, whose failure is
    // classed below.
    if (!info.exists() && !info.isSymLink())
        return TReadStatus::Missing;
    if (info.isDir()) {
        *reason = SystemText(EISDIR);
        return TReadStatus::Failed;
    }
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        // An open that fails because the path does not resolve (a dangling link, or a file removed
        // since the check) counts as Missing; other open errors are Failed.
        return file.error() == QFileDevice::OpenError && !QFileInfo::exists(localPath) ? TReadStatus::Missing : TReadStatus::Failed;
    }
    *data = file.readAll();
    // On a read error the partial data is dropped, so callers never parse half a file.
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        data->clear();
        return TReadStatus::Failed;
    }
    return TReadStatus::Read;
}

bool IsReadOnly(const QString& localPath)
{
    const QFileInfo info(localPath);
    // A missing file is not read-only, so it can be created.
    return info.exists() && (!info.permission(QFileDevice::WriteOwner) || !info.isWritable());
}

bool CanReplace(const QString& localPath, QString* reason)
{
    const QFileInfo info(localPath);
    if (info.isDir()) {
        *reason = SystemText(EISDIR);
        return false;
    }
    if (IsReadOnly(localPath)) {
        *reason = SystemText(EACCES);
        return false;
    }
    return true;
}

bool Replace(const QString& localPath, const QByteArray& data, bool createFolder, QString* reason)
{
    if (!CanReplace(localPath, reason))
        return false;
    const QString folder = QFileInfo(localPath).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!createFolder) {
            *reason = SystemText(ENOENT);
            return false;
        }
        if (!QDir().mkpath(folder)) {
            *reason = QStringLiteral("impossible de créer le dossier ") + folder;
            return false;
        }
    }
    TAtomicFile file;
    // Stops at the first failing step; the TAtomicFile destructor then removes the temporary file
    // and the target stays as it was.
    return file.Open(localPath, reason) && file.Write(data, reason) && file.Commit(reason);
}

bool Append(const QString& localPath, const QByteArray& header, const QByteArray& data, QString* reason)
{
    const int fd = ::open(QFile::encodeName(localPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        *reason = SystemText(errno);
        return false;
    }
    struct stat before;
    if (::fstat(fd, &before) != 0) {
        *reason = SystemText(errno);
        ::close(fd);
        return false;
    }
    // The size seen after opening decides the header: an empty or just-created file gets header
    // then data, a non-empty one data alone.
    const QByteArray block = before.st_size == 0 ? header + data : data;
    int error = 0;
    if (WriteAll(fd, block.constData(), block.size(), &error) && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        // a half-written line would corrupt the file: take back what this append wrote, unless
        // another process has appended since
        struct stat now;
        // Only a growth of at most this block's size is undone: if the file grew more, another
        // process appended too and truncating would cut its data.
        if (::fstat(fd, &now) == 0 && now.st_size > before.st_size && now.st_size <= before.st_size + block.size()) {
            // nothing more can be done if even that fails: the error below is reported anyway
            [[maybe_unused]] const int truncated = ::ftruncate(fd, before.st_size);
        }
    }
    // A close error is reported only when nothing failed before, so the first error's text is
    // kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        *reason = SystemText(error);
    return error == 0;
}

TAtomicFile::~TAtomicFile()
{
    if (FFd >= 0)
        ::close(FFd);
    if (!FTemporary.isEmpty())
        ::unlink(FTemporary.constData());
}

bool TAtomicFile::Open(const QString& localPath, QString* reason)
{
    // a link is followed: its target is the file the suite reads
    const QFileInfo target(localPath);
    const QFileInfo path(target.isSymLink() && target.exists() ? target.canonicalFilePath() : localPath);
    FPath = QFile::encodeName(path.absoluteFilePath());
    struct stat existing;
    // Permission bits of the existing target, or 0600 for a new file.
    FMode = ::stat(FPath.constData(), &existing) == 0 ? (existing.st_mode & 07777) : (S_IRUSR | S_IWUSR);
    // The temporary file sits in the target's folder, hidden by a leading dot, so the final rename
    // stays within one filesystem; mkostemp fills in the six X in place, hence the writable copy.
    QByteArray temporary = QFile::encodeName(path.absolutePath() + QStringLiteral("/.") + path.fileName() + QStringLiteral(".XXXXXX"));
    FFd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (FFd < 0) {
        *reason = SystemText(errno);
        return false;
    }
    FTemporary = temporary;
    // these files hold accounts and passwords: a new one is for its owner alone; an existing
    // one keeps the permissions its administrator gave it
    if (::fchmod(FFd, FMode) != 0) {
        *reason = SystemText(errno);
        // The descriptor and temporary file remain; Write and Commit refuse once FFailed is set,
        // and the destructor removes both.
        FFailed = true;
        return false;
    }
    return true;
}

bool TAtomicFile::Write(const char* data, qsizetype size, QString* reason)
{
    // EBADF is the reason when the file was never opened or an earlier step failed; WriteAll
    // replaces it with the real error.
    int error = EBADF;
    if (FFd < 0 || FFailed || !WriteAll(FFd, data, size, &error)) {
        *reason = SystemText(error);
        FFailed = true;
        return false;
    }
    // Compared with the file's size at Commit.
    FWritten += size;
    return true;
}

bool TAtomicFile::Commit(QString* reason)
{
    const auto fail = [&](int error) {
        *reason = SystemText(error);
        FFailed = true;
        return false;
    };
    if (FFd < 0 || FFailed)
        return fail(EBADF);
    if (::fsync(FFd) != 0)
        return fail(errno);
    struct stat written;
    if (::fstat(FFd, &written) != 0)
        return fail(errno);
    // A size other than the bytes written means the content is not whole; it is refused as EIO
    // instead of being put in place.
    if (written.st_size != FWritten)
        return fail(EIO);
    const int fd = FFd;
    // Cleared before close so the destructor never closes the descriptor a second time, even when
    // close fails.
    FFd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(FTemporary.constData(), FPath.constData()) != 0)
        return fail(errno);
    // Cleared only after the rename succeeds, so on any earlier failure the destructor still
    // unlinks the temporary file.
    FTemporary.clear();
    SyncFolder(QFile::encodeName(QFileInfo(QFile::decodeName(FPath)).absolutePath()));
    return true;
}

void SetWriteFunction(TWriteFunction write)
{
    // A null function restores the system's write.
    WriteFunction = write ? write : SystemWrite;
}

} // namespace LocalFiles
