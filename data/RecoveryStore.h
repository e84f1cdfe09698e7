#pragma once

#include "platform/errors/Exception.h"
#include "platform/values/Bcd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class TRecoveryLog;
class TRecoverySqlite;
struct TRecoveryLogRecord;

/// One pending wallet as the recovery store keeps it: its key, the amounts it was loaded
/// with, what the operator made of it, and who it belongs to (for the messages and the
/// archive).
struct TRecoveredWallet {
    qint32 Id = 0;
    /// SOLDE_ANTERIEUR, PAYE, CONSOMME as loaded from the database; nullopt for null.
    std::array<std::optional<TBcd>, 3> Loaded;
    /// The operator's values of the same amounts; not looked at for a deleted wallet.
    std::array<std::optional<TBcd>, 3> Corrected;
    bool Deleted = false;
    QString Nom;
    QString Prenom;
    QString Badge;
    QString Service;
    QString SousService;
    std::optional<qint32> Annee;
    std::optional<qint32> Trimestre;

    /// Exact equality: an amount compares with its scale ("1.50" is not "1.5").
    friend bool operator==(const TRecoveredWallet& a, const TRecoveredWallet& b);
};

/// Two recorded amounts exactly alike: both null, or the same units at the same scale.
bool SameAmount(const std::optional<TBcd>& a, const std::optional<TBcd>& b);

/// Whose corrections a store keeps. There is one store per database and workstation user.
struct TRecoveryOwner {
    /// The connection string of the database ("server/port:path" or a path), as configured.
    QString Database;
    /// The database account; never its password.
    QString Account;
    /// The login name at this workstation.
    QString WorkstationUser;
};

/// What a store holds, as the start-up offer tells it.
struct TRecoverySummary {
    /// The last record, in local time; invalid when there is nothing.
    QDateTime RecordedAt;
    int Wallets = 0;
    int Modified = 0;
    int Deleted = 0;
    /// The statement of the selection the wallets came from (the last one recorded).
    QString Statement;
    QString Database;
    QString Account;
    QString WorkstationUser;

    bool IsEmpty() const { return Wallets == 0; }
};

/// A set of pending wallets read back, in the order of their keys, with its summary.
struct TRecoveredSet {
    TRecoverySummary Summary;
    std::vector<TRecoveredWallet> Wallets;
};

/// What stops a recovery store from being used. The window shows `Message()` and goes on
/// without protection against a crash.
class ERecoveryStoreError : public Exception {
public:
    enum class TKind {
        /// Another live process (another window on the same database) holds the store.
        Busy,
        /// The store was written by another version of the program: left as it is.
        OtherVersion,
        /// The store belongs to another database (its name matched by chance): left as it is.
        OtherDatabase,
        /// The store cannot be created, read or written (read-only folder, full disk...).
        Unavailable,
    };
    ERecoveryStoreError(TKind kind, QString message) : Exception(std::move(message)), FKind(kind) {}
    TKind Kind() const { return FKind; }

private:
    TKind FKind;
};

/// The recovery store of the wallet window: every pending correction (a wallet's key, its
/// loaded amounts, the operator's amounts or its deletion, who it belongs to), the statement
/// of the selection, the database, the account (never the password), the workstation user
/// and the time, recorded after each action of the operator, so that a crash, a kill or a
/// logout loses at most the action in progress. The next start offers them back.
///
/// A SQLite database in write-ahead-log mode with `synchronous=NORMAL`, and beside it the
/// store's action log (TRecoveryLog, the store's file name and "-actions"): each action is one
/// record appended to the log, whole or absent after a crash of the program, instead of one
/// SQLite transaction a typed cell (what a transaction costs, however small, is a typed cell's
/// share twice over). The log is folded into the database in one transaction once it holds
/// FoldBytes, before the set is written whole (Rewrite), and at the next opening, which writes in
/// what a crash left in it. A power cut may take back the last records since the system last
/// wrote its cache out, never leave a half-written one. Amounts are kept exactly (decimal text
/// in the database, units and scale in the log), never as floating point. SQLite's lock is
/// taken once for the object's life (`locking_mode=exclusive`, the log's index in memory), the
/// store's own lock file having kept every other process out already.
///
/// The store is the file FileFor(owner) in Folder(), locked while an object holds it: a second
/// process (another window on the same database) is refused, a dead process's lock is free
/// again. Each opening starts a session of its own: the rows left by earlier sessions are the
/// recovered corrections (Recovered, ForgetRecovered, ArchiveRecovered) and are never touched
/// by this session's records, so that "Plus tard" keeps them while the new work is protected.
///
/// For the GUI thread only. Writes never throw: a failed write (full disk, read-only folder)
/// leaves the store as it was after the last successful record, makes Protected() false and
/// leaves one warning for the window (TakeWarning); later records are refused, so that the
/// store never holds a mix of two moments, until Rewrite puts the whole pending set back.
class TRecoveryStore {
public:
    /// Opens, creating when missing, and locks the store of `owner`. A damaged store (or a file
    /// that is not a store) is moved aside, never deleted, and a new one started: Notice()
    /// says so. Throws ERecoveryStoreError when the store cannot be used.
    explicit TRecoveryStore(TRecoveryOwner owner);
    ~TRecoveryStore();
    TRecoveryStore(const TRecoveryStore&) = delete;
    TRecoveryStore& operator=(const TRecoveryStore&) = delete;

    /// The program's own folder of stores and archives in the suite's prefix.
    static QString Folder();
    /// The store of `owner` (a local path in Folder()).
    static QString FileFor(const TRecoveryOwner& owner);
    /// The format this program reads and writes (the store's user_version).
    static int FormatVersion();
    /// Days an archive of abandoned corrections is kept.
    static constexpr int ArchiveDays = 30;

    const QString& Path() const { return FPath; }
    const TRecoveryOwner& Owner() const { return FOwner; }
    /// When opening moved a damaged store aside: the text to show once; empty otherwise.
    const QString& Notice() const { return FNotice; }

    // --- What earlier sessions left: the start-up offer ------------------------------------

    /// The counts and the time of the recovered corrections; cheap. Throws ERecoveryStoreError
    /// when they cannot be read.
    TRecoverySummary RecoveredSummary() const;
    /// The recovered corrections: for each key, the last session's version of it.
    TRecoveredSet Recovered() const;
    /// "Reprendre" done: the recovered rows are dropped, the wallets pending again being this
    /// session's now. False, with the reason, when it could not be written; this session's
    /// records are not affected.
    bool ForgetRecovered(QString* reason = nullptr);
    /// "Abandonner": the recovered corrections go to a new archive file next to the store (the
    /// journal's CSV dialect, "abandon" files older than ArchiveDays removed), then leave the
    /// store. Returns the archive's path. Throws Exception when the archive cannot be written,
    /// the store then left as it was.
    QString ArchiveRecovered();

    // --- This session ----------------------------------------------------------------------

    /// The statement of the selection the next records' wallets come from.
    void SetSelection(const QString& statement);
    /// One action of the operator, in one transaction: `upserted` wallets recorded as they now
    /// are (a wallet back to its loaded values is a removed key), `removed` keys dropped.
    /// False when it was not recorded (see the class comment).
    bool Record(std::span<const TRecoveredWallet> upserted, std::span<const qint32> removed = {});
    /// The whole pending set replaces what this session recorded; brings a store whose write
    /// failed back into protection.
    bool Rewrite(std::span<const TRecoveredWallet> pending);
    /// The wallets a successful Valider wrote.
    bool Remove(std::span<const qint32> keys) { return Record({}, keys); }
    /// Everything this session recorded dropped: a Valider that wrote all, or the operator's
    /// decision to drop the corrections.
    bool Clear() { return Rewrite({}); }
    /// What this session has recorded.
    TRecoveredSet Current() const;
    /// Writes the action log's records into the store's database in one transaction and empties
    /// the log: done by the store once the log holds FoldBytes, and by the window in the
    /// operator's pauses. False when it could not be written (the records stay in the log).
    bool Fold();
    /// Bytes of records the log holds since it was last folded.
    qint64 LogBytes() const;
    /// The log is folded once it holds this much.
    static constexpr qint64 FoldBytes = 2 << 20;
    /// An action of more wallets goes into the database directly (the log folded first), in
    /// one transaction: written in the log, it would be folded at once, read back and all.
    static constexpr size_t DirectWallets = 20000;

    /// Whether the store holds the pending set of the last action.
    bool Protected() const { return FProtected; }
    /// After a failed write: the French text to show once, then empty until protection is
    /// regained and lost again.
    QString TakeWarning();

private:
    void Open();
    /// A write failed: protection lost, the warning left for the window once.
    void Failed(const char* operation, const QString& detail);
    /// Opens the action log, writes what it holds into the store and empties it; one that
    /// cannot be read whole is moved aside (Notice()). Throws TSqliteFailure.
    void OpenLog();
    /// The log's records, decoded up to the first that cannot be; throws TSqliteFailure.
    std::vector<TRecoveryLogRecord> ReadLog(bool* damaged) const;
    /// Fold() that throws TSqliteFailure.
    void FoldLog();
    bool RecordDirectly(std::span<const TRecoveredWallet> upserted, std::span<const qint32> removed);

    TRecoveryOwner FOwner;
    QString FPath;
    QString FNotice;
    QString FWarning;
    QString FStatement;
    std::unique_ptr<TRecoverySqlite> FDatabase;
    std::unique_ptr<TRecoveryLog> FLog;
    /// The statement the log's records carry since it was last emptied (none yet: the next
    /// record carries it).
    std::optional<QString> FLogStatement;
    /// A record's bytes, kept from one record to the next.
    QByteArray FLogBuffer;
    int FLockFd = -1;
    qint64 FSession = 0;
    bool FProtected = true;
    bool FWarned = false;
};
