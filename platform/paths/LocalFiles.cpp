#include "platform/paths/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace {

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    const bool existed = QFileInfo::exists(localPath);
    QSaveFile file(localPath);
    // never fall back to writing in place: a failure half-way would leave half a file
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    // these files hold accounts and passwords: a new one is for its owner alone; an existing
    // one keeps the permissions its administrator gave it
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(data) != data.size()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace LocalFiles
