#pragma once

#include "platform/paths/LocalFiles.h"
#include "testsupport/TestPrefix.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <cerrno>
#include <functional>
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

/// The suite's prefix on a disk that fills up. As root (CI) the prefix is a small tmpfs that
/// Fill leaves without a byte free; otherwise it is an ordinary folder, and Fill turns on the
/// failing writer that the test injects (`inject(true)`), Free turns it off.
class TFullDisk {
public:
    explicit TFullDisk(std::function<void(bool full)> inject, qint64 bytes = 256 * 1024) : FInject(std::move(inject))
    {
        FMounted = ::geteuid() == 0
            && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                          QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), FPrefix.Path()})
                == 0;
        QDir().mkpath(FPrefix.Local(QStringLiteral("C:\\Tervane")));
    }
    ~TFullDisk()
    {
        FInject(false);
        if (FMounted)
            QProcess::execute(QStringLiteral("umount"), {FPrefix.Path()});
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    /// Whether the prefix is a real small disk rather than an injected failing writer.
    bool Mounted() const { return FMounted; }
    QString Path() const { return FPrefix.Path(); }
    QString Local(const QString& windowsPath) const { return FPrefix.Local(windowsPath); }

    void Fill()
    {
        if (!FMounted) {
            FInject(true);
            return;
        }
        QFile filler(Filler());
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QFile probe(FPrefix.Path() + QStringLiteral("/probe"));
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.write(block);
        QVERIFY2(!probe.flush(), "the disk is not full");
        probe.close();
        probe.remove();
    }

    /// The disk has room again.
    void Free()
    {
        if (FMounted)
            QFile::remove(Filler());
        else
            FInject(false);
    }

    /// Every file of the prefix but the filler, with its content.
    QMap<QString, QByteArray> Files() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(FPrefix.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path == Filler())
                continue;
            QFile file(path);
            files.insert(QDir(FPrefix.Path()).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
        return files;
    }

private:
    QString Filler() const { return FPrefix.Path() + QStringLiteral("/filler"); }

    TTestPrefix FPrefix;
    std::function<void(bool)> FInject;
    bool FMounted = false;
};
