#pragma once

#include <QByteArray>
#include <QString>

/// Whole-file reads and replacements for the suite's text files (INI files, registry files,
/// exports). A replacement is atomic: readers see the old content or the new, never a half.
namespace LocalFiles {

enum class TReadStatus { Read, Missing, Failed };

/// Reads the whole file. `reason` gets the system's text when the file exists but cannot be
/// read (no permission, a folder of that name).
TReadStatus Read(const QString& localPath, QByteArray* data, QString* reason);

/// Whether the file's owner write permission is cleared. That bit plays the part of the
/// Windows read-only attribute, which stops writes whoever the user is, administrators
/// included; a file the current user may not write is refused as well.
bool IsReadOnly(const QString& localPath);

/// Whether the file could be replaced now; `reason` says why not.
bool CanReplace(const QString& localPath, QString* reason);

/// Replaces the content of the file, or creates it readable and writable by its owner only.
/// The folder must exist unless `createFolder` is set. An existing file keeps its permissions.
/// The new content goes to a temporary file of the same folder, every write and the sync to
/// the disk checked, and replaces the file only once it is whole: a full disk or an I/O error
/// leaves the file as it was, byte for byte, and `reason` holds the system's text.
bool Replace(const QString& localPath, const QByteArray& data, bool createFolder, QString* reason);

/// Appends `data` to the file, whole or not at all, and syncs it to the disk; the file is
/// created (readable and writable by its owner and group) when missing, and an empty file gets
/// `header` first. One write for the block, so that appends of other processes on the same
/// machine do not interleave with it. On failure what this append wrote is taken back (unless
/// someone appended since) and `reason` holds the system's text. The folder must exist.
bool Append(const QString& localPath, const QByteArray& header, const QByteArray& data, QString* reason);

/// A file written whole or not at all, for content too large to hold in memory at once: it
/// goes to a temporary file of the same folder, every write checked, and Commit syncs it to the
/// disk and puts it in place. Destroyed without a successful Commit, it leaves the file as it
/// was and no temporary file behind.
class TAtomicFile {
public:
    TAtomicFile() = default;
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    /// Starts the temporary file. A new file will be readable and writable by its owner only;
    /// an existing one keeps its permissions. False with the system's text in `reason`.
    bool Open(const QString& localPath, QString* reason);
    bool Write(const char* data, qsizetype size, QString* reason);
    bool Write(const QByteArray& data, QString* reason) { return Write(data.constData(), data.size(), reason); }
    bool Commit(QString* reason);

private:
    QByteArray FPath;
    QByteArray FTemporary;
    int FFd = -1;
    unsigned FMode = 0;
    qint64 FWritten = 0;
    bool FFailed = false;
};

/// The system's write(2), which tests replace to simulate a disk that fills up.
using TWriteFunction = long (*)(int fd, const void* buffer, unsigned long count);
void SetWriteFunction(TWriteFunction write);

} // namespace LocalFiles
