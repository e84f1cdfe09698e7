#include "platform/paths/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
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

LocalFiles::TWriteFunction WriteFunction = SystemWrite;

bool WriteAll(int fd, const QByteArray& data, int* error)
{
    const char* p = data.constData();
    qsizetype left = data.size();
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
    if (!info.exists() && !info.isSymLink())
        return TReadStatus::Missing;
    if (info.isDir()) {
        *reason = SystemText(EISDIR);
        return TReadStatus::Failed;
    }
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return file.error() == QFileDevice::OpenError && !QFileInfo::exists(localPath) ? TReadStatus::Missing : TReadStatus::Failed;
    }
    *data = file.readAll();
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
    // a link is followed: its target is the file the suite reads
    const QFileInfo target(localPath);
    const QString path = target.isSymLink() && target.exists() ? target.canonicalFilePath() : localPath;
    struct stat existing;
    const bool existed = ::stat(QFile::encodeName(path).constData(), &existing) == 0;
    const QFileInfo finalInfo(path);
    QByteArray temporary = QFile::encodeName(finalInfo.absolutePath() + u'/' + u'.' + finalInfo.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = SystemText(errno);
        return false;
    }
    bool renamed = false;
    int fdOpen = fd;
    const auto cleanUp = qScopeGuard([&] {
        if (fdOpen >= 0)
            ::close(fdOpen);
        if (!renamed)
            ::unlink(temporary.constData());
    });
    const auto fail = [&](int error) {
        *reason = SystemText(error);
        return false;
    };
    // these files hold accounts and passwords: a new one is for its owner alone; an existing
    // one keeps the permissions its administrator gave it
    if (::fchmod(fd, existed ? (existing.st_mode & 07777) : (S_IRUSR | S_IWUSR)) != 0)
        return fail(errno);
    int error = 0;
    if (!WriteAll(fd, data, &error))
        return fail(error);
    if (::fsync(fd) != 0)
        return fail(errno);
    struct stat written;
    if (::fstat(fd, &written) != 0)
        return fail(errno);
    if (written.st_size != data.size())
        return fail(EIO);
    fdOpen = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(errno);
    renamed = true;
    SyncFolder(QFile::encodeName(finalInfo.absolutePath()));
    return true;
}

void SetWriteFunction(TWriteFunction write)
{
    WriteFunction = write ? write : SystemWrite;
}

} // namespace LocalFiles
