/*
 * Keeps an append-only file of records, each framed by its length and CRC-32, written through
 * SQLite's default VFS as a write-ahead log file. The constructor opens or creates the file and
 * writes a 16-byte header when the file is shorter than that; FEnd then marks where the next
 * record goes. Append frames a record and writes it page by page at FEnd. Read walks the frames
 * after the header and stops at the first one that is too long, runs past the end or fails its
 * CRC. Reset cuts the file back to its header. Each failing VFS call becomes a TFailure carrying
 * the SQLite code and the errno text.
 */
#include "data/RecoveryLog.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <zlib.h>

namespace {

// "TvRcLog" and a line end, then the format and four bytes kept for later.
constexpr char Magic[8] = {'T', 'v', 'R', 'c', 'L', 'o', 'g', '\n'};
// Read returns records only from a file whose header holds this number.
constexpr int Version = 1;
// Eight magic bytes, the 4-byte version, then four bytes left at zero.
constexpr qint64 HeaderBytes = 16;
// A length beyond this is no record of ours (a paste of every wallet of a large school stays
// far below).
constexpr quint32 MaxRecordBytes = 1u << 30;
// The size of each write: a large action's record is written a page at a time.
constexpr qint64 PageBytes = 4096;

// crc32 takes a uInt length, so the buffer is fed in pieces of at most 1 GiB, each continuing the
// CRC of the previous piece; crc32(0, Z_NULL, 0) gives the starting value.
quint32 Crc(const char* data, qint64 size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt piece = uInt(std::min<qint64>(size, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), piece);
        data += piece;
        size -= piece;
    }
    return quint32(crc);
}

} // namespace

int TRecoveryLog::FormatVersion()
{
    return Version;
}

TRecoveryLog::TRecoveryLog(const QString& path) : FPath(path), FName(QFile::encodeName(path))
{
    // nullptr asks SQLite for its default VFS, the same one the store's database goes through.
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        throw TFailure{SQLITE_ERROR, QStringLiteral("aucun système de fichiers SQLite")};
    // szOsFile is the VFS's own size for a file object; zeroing it leaves pMethods null, which the
    // failure path below checks before calling xClose.
    FFile = static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile));
    if (!FFile)
        throw TFailure{SQLITE_NOMEM, QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM))};
    std::memset(FFile, 0, size_t(vfs->szOsFile));
    int flags = 0;
    // Cleared so that Throw reports a system error only when this call set one.
    errno = 0;
    const int code = vfs->xOpen(vfs, FName.constData(), FFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_WAL, &flags);
    if (code != SQLITE_OK) {
        // Saved because xClose and sqlite3_free may change errno before Throw reads it.
        const int error = errno;
        if (FFile->pMethods)
            FFile->pMethods->xClose(FFile);
        sqlite3_free(FFile);
        FFile = nullptr;
        errno = error;
        Throw(code, "open");
    }
    try {
        sqlite3_int64 size = 0;
        if (const int sized = FFile->pMethods->xFileSize(FFile, &size); sized != SQLITE_OK)
            Throw(sized, "size");
        FEnd = size;
        if (size < HeaderBytes) {
            // new, or its header cut short: an empty log
            if (const int cut = FFile->pMethods->xTruncate(FFile, 0); cut != SQLITE_OK)
                Throw(cut, "truncate");
            // The version goes little-endian right after the magic; the last four bytes stay zero.
            char header[HeaderBytes] = {};
            std::memcpy(header, Magic, sizeof Magic);
            qToLittleEndian<quint32>(Version, header + sizeof Magic);
            Write(header, HeaderBytes, 0);
            FEnd = HeaderBytes;
        }
    } catch (...) {
        FFile->pMethods->xClose(FFile);
        sqlite3_free(FFile);
        FFile = nullptr;
        throw;
    }
}

TRecoveryLog::~TRecoveryLog()
{
    if (FFile) {
        FFile->pMethods->xClose(FFile);
        sqlite3_free(FFile);
    }
}

// errno is read first, since building the strings may change it; the text is SQLite's message for
// the code, the system message when errno is set, then the operation and the path.
void TRecoveryLog::Throw(int code, const char* operation) const
{
    const int error = errno;
    QString text = QString::fromUtf8(sqlite3_errstr(code));
    if (error != 0)
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    throw TFailure{code, QStringLiteral("%1 : %2 de %3").arg(text, QLatin1String(operation), FPath)};
}

// Each piece is at most PageBytes: a 10000-byte record goes out as 4096, 4096 and 1808 bytes at
// offset, offset + 4096 and offset + 8192. The first failing piece throws, and the pieces already
// written stay on disk for Append to cut off.
void TRecoveryLog::Write(const char* data, qint64 size, qint64 offset)
{
    for (qint64 done = 0; done < size; done += PageBytes) {
        const int piece = int(std::min(PageBytes, size - done));
        errno = 0;
        if (const int code = FFile->pMethods->xWrite(FFile, data + done, piece, offset + done); code != SQLITE_OK)
            Throw(code, "write");
    }
}

// Reads the whole file into memory in one xRead. A file shorter than the header is an empty log of
// the current version, a wrong magic gives version 0, and another version gives no records.
TRecoveryLog::TContent TRecoveryLog::Read() const
{
    TContent content;
    sqlite3_int64 size = 0;
    errno = 0;
    if (const int sized = FFile->pMethods->xFileSize(FFile, &size); sized != SQLITE_OK)
        Throw(sized, "size");
    if (size < HeaderBytes) {
        content.Version = Version;
        return content;
    }
    std::vector<char> bytes(static_cast<size_t>(size));
    errno = 0;
    if (const int read = FFile->pMethods->xRead(FFile, bytes.data(), int(size), 0); read != SQLITE_OK)
        Throw(read, "read");
    const char* data = bytes.data();
    if (std::memcmp(data, Magic, sizeof Magic) != 0)
        return content;
    content.Version = int(qFromLittleEndian<quint32>(data + sizeof Magic));
    if (content.Version != Version)
        return content;
    qint64 at = HeaderBytes;
    // A whole 8-byte frame must be left; a shorter tail ends the reading without marking damage.
    while (at + FrameBytes <= size) {
        const quint32 length = qFromLittleEndian<quint32>(data + at);
        const quint32 crc = qFromLittleEndian<quint32>(data + at + 4);
        const qint64 end = at + FrameBytes + qint64(length);
        // the end of a record interrupted while it was written
        if (length > MaxRecordBytes || end > size)
            break;
        // A bad CRC on the last frame is taken as a torn write, and Damaged is set only when bytes
        // follow it: in a 100-byte file, a bad record ending at 100 leaves Damaged false, while
        // one ending at 60 sets it.
        if (Crc(data + at + FrameBytes, length) != crc) {
            content.Damaged = end < size;
            break;
        }
        content.Records.emplace_back(data + at + FrameBytes, qsizetype(length));
        at = end;
    }
    return content;
}

// The first FrameBytes of `framed` are overwritten with the length of what follows and its CRC: a
// 108-byte buffer gets length 100.
void TRecoveryLog::Append(QByteArray& framed)
{
    // its length and its CRC-32, little-endian
    const qint64 length = framed.size() - FrameBytes;
    char* frame = framed.data();
    qToLittleEndian<quint32>(quint32(length), frame);
    qToLittleEndian<quint32>(Crc(frame + FrameBytes, length), frame + 4);
    try {
        Write(frame, framed.size(), FEnd);
    } catch (...) {
        // no piece of a record left behind to be read as the next one's start
        FFile->pMethods->xTruncate(FFile, FEnd);
        throw;
    }
    // FEnd moves only after the whole write succeeds, so the next Append and RecordBytes ignore a
    // record that failed.
    FEnd += framed.size();
}

// Keeps the header already written; RecordBytes drops to 0 and the next Append writes right after
// the header.
void TRecoveryLog::Reset()
{
    errno = 0;
    if (const int cut = FFile->pMethods->xTruncate(FFile, HeaderBytes); cut != SQLITE_OK)
        Throw(cut, "truncate");
    FEnd = HeaderBytes;
}

qint64 TRecoveryLog::RecordBytes() const
{
    return FEnd - HeaderBytes;
}
