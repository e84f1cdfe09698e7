#pragma once

#include "platform/text/Win1252.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtTest>

/// Small file helpers of the configuration tests.
namespace ConfigTestFiles {

/// Lines of Windows text: Windows-1252, each ended by CR LF.
inline QByteArray Crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        out += Win1252::Encode(line) + "\r\n";
    return out;
}

inline void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// Clears every write permission: the stand-in of the read-only attribute, which holds for
/// root too.
inline void MakeReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace ConfigTestFiles
