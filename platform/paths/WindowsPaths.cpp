#include "platform/paths/WindowsPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString& CurrentPrefix()
{
    static QString prefix;
    return prefix;
}

// The entry of `folder` whose name equals `name` without regard to case; `name` itself when
// there is none (the path does not exist yet, and will be created with the case given).
QString MatchEntry(const QString& folder, const QString& name)
{
    if (QFileInfo::exists(folder + u'/' + name))
        return name;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return name;
}

} // namespace

namespace WindowsPaths {

QString DefaultPrefix()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tervane");
}

QString Prefix()
{
    if (CurrentPrefix().isEmpty())
        CurrentPrefix() = DefaultPrefix();
    return CurrentPrefix();
}

void SetPrefix(const QString& prefix)
{
    CurrentPrefix() = QDir::cleanPath(QDir(prefix).absolutePath());
}

bool HasDrive(const QString& path)
{
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128
        && (path.size() == 2 || path[2] == u'\\' || path[2] == u'/');
}

QString ToLocal(const QString& windowsPath)
{
    // a local folder may have been joined with a name the suite's way ("/srv/site\Tervane.ini")
    if (windowsPath.startsWith(u'/'))
        return QString(windowsPath).replace(u'\\', u'/');
    if (!HasDrive(windowsPath)) {
        QString local = windowsPath;
        return local.replace(u'\\', u'/');
    }
    const QString driveRoot = Prefix() + QStringLiteral("/drive_") + windowsPath[0].toLower();
    QString current = driveRoot;
    const QStringList parts = windowsPath.mid(2).split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QStringLiteral("."))
            continue;
        if (part == QStringLiteral("..")) {
            // as on Windows, ".." at the root of a drive stays there
            if (current != driveRoot)
                current = QFileInfo(current).path();
            continue;
        }
        current += u'/' + MatchEntry(current, part);
    }
    return current;
}

bool DirectoryExists(const QString& windowsPath)
{
    return QFileInfo(ToLocal(windowsPath)).isDir();
}

bool FileExists(const QString& windowsPath)
{
    const QFileInfo info(ToLocal(windowsPath));
    return info.exists() && !info.isDir();
}

} // namespace WindowsPaths
