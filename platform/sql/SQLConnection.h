#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace Firebird {
class IAttachment;
class ITransaction;
}

/// Options of one transaction. The connection's parameters give the defaults.
struct TTransactionOptions {
    enum class TIsolation { ReadCommitted, Snapshot };
    TIsolation Isolation = TIsolation::ReadCommitted;
    bool Wait = true;
    bool ReadOnly = false;
    /// With Wait: seconds to wait for a row another transaction holds before failing with a
    /// lock conflict (EFirebirdError::IsLockConflict); 0 waits as long as it takes.
    int LockTimeout = 0;
};

/// The one database connection of the program, over the Firebird client. Its parameters are
/// kept as the `Name=Value` lines of the connection definition; `User_Name`, `Password`,
/// `Database`, `SQLDialect`, `RoleName`, `ServerCharSet`, `WaitOnLocks` and
/// `Interbase TransIsolation` are honoured, the others are kept and ignored.
///
/// `Database` is a local file (a Windows path of the suite, or a POSIX path), opened by the
/// embedded engine, or `server:path` / `server/port:path`, reached over TCP.
///
/// The attachment opens on first use. With `KeepConnection` false it is released again as
/// soon as nothing uses it (no open transaction, no explicit Open), and the next use logs in
/// again.
///
/// One thread at a time uses a connection and what runs on it (transactions, statements); a
/// worker thread may run them while another thread (the GUI's) only calls CancelOperation or
/// AbortConnection.
class TSQLConnection : public QObject {
    Q_OBJECT
public:
    explicit TSQLConnection(QObject* owner = nullptr);
    ~TSQLConnection() override;

    QString ConnectionName;
    QString DriverName;
    QString GetDriverFunc;
    QString LibraryName;
    QString VendorLib;
    bool LoginPrompt = false;
    bool KeepConnection = false;
    QStringList Params;

    /// The value of the parameter line `name` (names compared without case); empty when absent.
    QString ParamValue(const QString& name) const;
    /// Replaces the value of the line `name`, or appends a line; an empty value removes the line.
    void SetParamValue(const QString& name, const QString& value);

    /// Logs in now and stays connected until Close, whatever KeepConnection says.
    void Open();
    /// Ends the explicit Open. Fails while a transaction is running.
    void Close();
    bool Connected() const;

    /// From another thread, while a call runs on this connection: asks the engine to stop
    /// that call, which then fails with EFirebirdError::IsCancelled(); the connection and its
    /// transaction stay usable (roll back, or go on). False when there was nothing to cancel:
    /// not attached, attachment lost, or (embedded) no call running. A server gets the request
    /// without answering it: true then says only that it was sent. A login in progress is given
    /// up: it fails at once with EFirebirdError::IsCancelled(), whatever the server does.
    bool CancelOperation();
    /// From another thread: ends the attachment at once, for a server that no longer answers.
    /// The running call fails with EFirebirdError::IsConnectionLost(); the connection closes
    /// as soon as nothing uses it (explicit Open included), and the next use logs in again.
    /// A login or a detach in progress is given up as well. Does nothing when not attached.
    void AbortConnection();

    /// Creates the database that `Database` names, empty, in dialect 3 with WIN1252 text, as
    /// the account of the parameters (or the client's ISC_USER/ISC_PASSWORD when none).
    void CreateDatabase(int pageSize = 8192);
    /// Deletes the database that `Database` names. Fails while anything uses it.
    void DropDatabase();

    /// SQL dialect of statements: the `SQLDialect` parameter, 3 when absent or invalid.
    int Dialect() const;
    /// The transaction options that the parameters describe.
    TTransactionOptions DefaultTransactionOptions() const;
    /// Whether `Database` names a server (TCP) rather than a local file.
    bool IsRemote() const;
    /// The database string handed to the client: a local path mapped onto this machine, or the
    /// server string as configured.
    QString ClientDatabaseString() const;

private:
    friend class TTransaction;
    friend class TConnectionUse;
    Firebird::IAttachment* Acquire();
    Firebird::IAttachment* Attach(bool create, int pageSize);
    void Release();
    void Detach();
    /// Sends fb_cancel_raise or fb_cancel_abort to the attachment the stop is for (the one
    /// attached, or being detached), or ends the wait of a login; false when there was nothing
    /// to stop.
    bool Interrupt(int kind, const char* operation);

    /// A login in progress, shared with the thread that runs it: a stop ends the wait, and the
    /// attachment that may come later is detached by that thread.
    struct TLogin {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        bool Stopped = false;
        bool Abandoned = false;
        Firebird::IAttachment* Attachment = nullptr;
        std::exception_ptr Error;
    };

    // Written by the connection's thread under FAttachmentLock, read by the others under it:
    // what a stop may reach, and whether the attachment was aborted (a stop landing between two
    // attachments is for neither).
    Firebird::IAttachment* FAttachment = nullptr;
    Firebird::IAttachment* FDetaching = nullptr;
    std::shared_ptr<TLogin> FLogin;
    mutable QMutex FAttachmentLock;
    bool FAborted = false;
    int FUsers = 0;
    bool FExplicitlyOpen = false;
};

/// Keeps the connection attached for its lifetime.
class TConnectionUse {
public:
    explicit TConnectionUse(TSQLConnection& connection) : FConnection(connection), FAttachment(connection.Acquire()) {}
    ~TConnectionUse() { FConnection.Release(); }
    TConnectionUse(const TConnectionUse&) = delete;
    TConnectionUse& operator=(const TConnectionUse&) = delete;
    Firebird::IAttachment* Attachment() const { return FAttachment; }

private:
    TSQLConnection& FConnection;
    Firebird::IAttachment* FAttachment;
};

/// One transaction, rolled back when it ends without Commit.
class TTransaction {
public:
    TTransaction(TSQLConnection& connection, const TTransactionOptions& options);
    explicit TTransaction(TSQLConnection& connection);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return FHandle != nullptr; }

    TSQLConnection& Connection() const { return FConnection; }
    Firebird::IAttachment* Attachment() const { return FUse.Attachment(); }
    Firebird::ITransaction* Handle() const;

private:
    TSQLConnection& FConnection;
    TConnectionUse FUse;
    Firebird::ITransaction* FHandle = nullptr;
    QElapsedTimer FStarted;
};
