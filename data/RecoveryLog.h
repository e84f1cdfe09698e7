#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3_file;

/// The recovery store's log of the latest actions: each action's record appended to a file of
/// its own as the action ends, framed by its length and a CRC-32, instead of one SQLite
/// transaction a typed cell. The store folds the log into its database from time to time.
///
/// A record is safe from a crash of the program as soon as Append returns: it is in the
/// system's hands, as a SQLite commit with `synchronous=normal` is. A record cut short (the
/// program killed while a large one was written, a power cut) fails its check and is dropped.
///
/// The file is written through SQLite's file system, as a write-ahead log: what makes the
/// store's own writes fail (a full disk) makes these fail the same way, and tests reach both
/// through one seam. For the GUI thread only; failures throw TRecoveryLog::TFailure.
class TRecoveryLog {
public:
    /// A file operation that failed: a SQLite result code and the French detail.
    struct TFailure {
        int Code;
        QString Text;
    };

    /// What the file holds.
    struct TContent {
        /// Whole records, in the order they were appended, up to the first that fails its check.
        std::vector<QByteArray> Records;
        /// The format of the file: FormatVersion(), another version (nothing read), or 0 for
        /// what is no log of ours.
        int Version = 0;
        /// Bytes follow a record that fails its check: more than the cut end of a record
        /// interrupted while it was written.
        bool Damaged = false;
    };

    /// Opens `path`, creating it empty when missing.
    explicit TRecoveryLog(const QString& path);
    ~TRecoveryLog();
    TRecoveryLog(const TRecoveryLog&) = delete;
    TRecoveryLog& operator=(const TRecoveryLog&) = delete;

    static int FormatVersion();

    const QString& Path() const { return FPath; }
    /// Reads the file from its start. A file shorter than its header is an empty log.
    TContent Read() const;
    /// Bytes before each record: its length and its CRC-32.
    static constexpr qint64 FrameBytes = 8;
    /// Appends one record, written a page at a time: `framed` is the record after FrameBytes
    /// left for its frame, which Append fills in (no copy of a paste's megabytes). On failure
    /// the file is cut back to what it held before, and the failure thrown.
    void Append(QByteArray& framed);
    /// Empties the log (its header alone left).
    void Reset();
    /// Bytes of the records appended since the last Reset.
    qint64 RecordBytes() const;

private:
    void Write(const char* data, qint64 size, qint64 offset);
    [[noreturn]] void Throw(int code, const char* operation) const;

    QString FPath;
    /// SQLite keeps a pointer to the name for the file's life.
    QByteArray FName;
    sqlite3_file* FFile = nullptr;
    qint64 FEnd = 0;
};
