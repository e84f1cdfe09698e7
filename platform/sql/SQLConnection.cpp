/*
 * Keeps the connection's parameters as Name=Value lines and turns them into the client's database
 * string, login buffer and transaction options. Uses are counted: Acquire attaches on the first
 * one (the login runs on its own thread so that a stop can end the wait), and Release detaches
 * once nothing uses it, unless KeepConnection or an explicit Open holds it. TConnectionUse and
 * TTransaction hold one use each for their lifetime. FAttachment, FDetaching, FLogin and FAborted
 * are shared under FAttachmentLock with Interrupt, which another thread calls to reach the login,
 * the attachment or the one being detached.
 */
#include "platform/sql/SQLConnection.h"

#include "platform/paths/WindowsPaths.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/text/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ibase.h>
#include <thread>

using namespace Firebird;

namespace {

// Index of the first '=', or -1; a line without '=' matches no name, and a value may itself
// contain '='.
int NameEnd(const QString& line) { return int(line.indexOf(u'=')); }

bool IsTrue(const QString& value)
{
    // Only "True" in any case, or "1", counts as true: "yes" or "on" are false.
    return value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || value == QStringLiteral("1");
}

// "srv:path" or "srv/3050:path" names a server; "C:\..." is a drive, "/..." a local file.
int ServerColon(const QString& database)
{
    if (database.startsWith(u'/') || WindowsPaths::HasDrive(database))
        return -1;
    const int colon = int(database.indexOf(u':'));
    // A colon at index 0 leaves no server name, so ":x" is taken as local; "srv:/d/x.fdb" gives 3,
    // hence remote.
    return colon >= 1 ? colon : -1;
}

} // namespace

TSQLConnection::TSQLConnection(QObject* owner) : QObject(owner) {}

TSQLConnection::~TSQLConnection()
{
    Detach();
}

QString TSQLConnection::ParamValue(const QString& name) const
{
    // The first matching line wins; later lines with the same name are never read.
    for (const QString& line : Params) {
        const int end = NameEnd(line);
        if (end >= 0 && line.left(end).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(end + 1);
    }
    return {};
}

void TSQLConnection::SetParamValue(const QString& name, const QString& value)
{
    // Only the first matching line is changed, and it is rewritten with the caller's spelling of
    // the name.
    for (int i = 0; i < Params.size(); ++i) {
        const int end = NameEnd(Params[i]);
        if (end >= 0 && Params[i].left(end).compare(name, Qt::CaseInsensitive) == 0) {
            if (value.isEmpty())
                Params.removeAt(i);
            else
                Params[i] = name + u'=' + value;
            return;
        }
    }
    if (!value.isEmpty())
        Params.append(name + u'=' + value);
}

int TSQLConnection::Dialect() const
{
    bool ok = false;
    const int dialect = ParamValue(QStringLiteral("SQLDialect")).trimmed().toInt(&ok);
    // Trimmed first, so " 1 " gives 1; "2" or "abc" fall back to 3.
    return ok && (dialect == 1 || dialect == 3) ? dialect : 3;
}

TTransactionOptions TSQLConnection::DefaultTransactionOptions() const
{
    TTransactionOptions options;
    const QString isolation = ParamValue(QStringLiteral("Interbase TransIsolation"));
    // Only RepeatableRead or Snapshot select snapshot; any other or no value keeps read committed.
    if (isolation.compare(QStringLiteral("RepeatableRead"), Qt::CaseInsensitive) == 0
        || isolation.compare(QStringLiteral("Snapshot"), Qt::CaseInsensitive) == 0)
        options.Isolation = TTransactionOptions::TIsolation::Snapshot;
    const QString wait = ParamValue(QStringLiteral("WaitOnLocks"));
    // Absent means wait; "False" or "0" means no wait. LockTimeout is never taken from the
    // parameters and stays 0.
    options.Wait = wait.isEmpty() || IsTrue(wait);
    return options;
}

bool TSQLConnection::IsRemote() const
{
    return ServerColon(ParamValue(QStringLiteral("Database"))) >= 0;
}

QString TSQLConnection::ClientDatabaseString() const
{
    const QString database = ParamValue(QStringLiteral("Database"));
    if (ServerColon(database) >= 0)
        return database;
    // A server string goes to the client unchanged; only a local path is mapped.
    return WindowsPaths::ToLocal(database);
}

bool TSQLConnection::Connected() const
{
    // Read under the lock because Interrupt and Detach change FAttachment from other threads.
    const QMutexLocker lock(&FAttachmentLock);
    return FAttachment != nullptr;
}

void TSQLConnection::Open()
{
    // A second Open adds no second use, so one Close always undoes it.
    if (!FExplicitlyOpen) {
        Acquire();
        FExplicitlyOpen = true;
    }
}

void TSQLConnection::Close()
{
    if (FExplicitlyOpen) {
        FExplicitlyOpen = false;
        // Gives back the use Open took; whether it detaches is Release's decision.
        Release();
    }
}

IAttachment* TSQLConnection::Attach(bool create, int pageSize)
{
    const QString database = ParamValue(QStringLiteral("Database"));
    if (database.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Aucune base de données n'est indiquée dans les paramètres de connexion"));
    // the client takes these as C strings: a NUL would cut a name or a password short
    for (const char* name : {"Database", "User_Name", "Password", "RoleName", "ServerCharSet"}) {
        if (ParamValue(QLatin1String(name)).contains(QChar(0)))
            throw EDatabaseError(QStringLiteral("Le paramètre de connexion %1 contient un caractère nul (\\0) : "
                                                "la connexion à la base de données n'est pas ouverte.")
                                     .arg(QLatin1String(name)));
    }
    // A server string crosses to the server as Windows-1252 bytes; a local path uses the file
    // system's encoding.
    const QByteArray target = IsRemote() ? Win1252::Encode(database) : QFile::encodeName(ClientDatabaseString());
    QString charSet = ParamValue(QStringLiteral("ServerCharSet")).trimmed().toUpper();
    if (charSet.isEmpty())
        charSet = QStringLiteral("WIN1252");
    // every text of this program crosses the connection as Windows-1252 bytes
    if (charSet != QStringLiteral("WIN1252") && charSet != QStringLiteral("NONE"))
        throw EDatabaseError(QStringLiteral("Le jeu de caractères « %1 » du paramètre ServerCharSet n'est pas pris en charge : "
                                            "indiquez WIN1252, ou rien.")
                                 .arg(ParamValue(QStringLiteral("ServerCharSet")).trimmed()));
    const char* operation = create ? "create" : "attach";
    const QByteArray user = Win1252::Encode(ParamValue(QStringLiteral("User_Name")));
    const QByteArray password = Win1252::Encode(ParamValue(QStringLiteral("Password")));
    const QByteArray role = Win1252::Encode(ParamValue(QStringLiteral("RoleName")));
    const QByteArray ctype = charSet.toLatin1();
    // Every value the login needs is copied into the thread below, which may outlive this call
    // when the wait is given up.
    const int dialect = Dialect();
    // the login runs on a thread of its own, so that a stop or a give-up ends the wait for a
    // server that does not answer it: the attachment then comes to nobody and is let go
    auto login = std::make_shared<TLogin>();
    {
        const QMutexLocker lock(&FAttachmentLock);
        // Published so that Interrupt can end the wait; the guard below clears it on every exit, a
        // throw included.
        FLogin = login;
    }
    const auto unregister = qScopeGuard([&] {
        const QMutexLocker lock(&FAttachmentLock);
        FLogin.reset();
    });
    QElapsedTimer timer;
    timer.start();
    std::thread([login, target, user, password, role, ctype, dialect, create, pageSize, operation] {
        IAttachment* attachment = nullptr;
        std::exception_ptr error;
        try {
            attachment = FirebirdClient::Call(operation, QString(), [&](ThrowStatusWrapper* status) {
                IXpbBuilder* dpb = FirebirdClient::Util()->getXpbBuilder(status, IXpbBuilder::DPB, nullptr, 0);
                const auto disposeDpb = qScopeGuard([&] { dpb->dispose(); });
                if (!user.isEmpty())
                    dpb->insertString(status, isc_dpb_user_name, user.constData());
                if (!password.isEmpty())
                    dpb->insertString(status, isc_dpb_password, password.constData());
                // The role and the connection's character set are sent only on attach; a creation
                // fixes the database's character set and dialect 3 whatever SQLDialect says.
                if (!role.isEmpty() && !create)
                    dpb->insertString(status, isc_dpb_sql_role_name, role.constData());
                if (!create)
                    dpb->insertString(status, isc_dpb_lc_ctype, ctype.constData());
                if (create) {
                    dpb->insertInt(status, isc_dpb_page_size, pageSize);
                    dpb->insertString(status, isc_dpb_set_db_charset, "WIN1252");
                    dpb->insertInt(status, isc_dpb_sql_dialect, 3);
                } else {
                    dpb->insertInt(status, isc_dpb_sql_dialect, dialect);
                }
                IProvider* provider = FirebirdClient::Master()->getDispatcher();
                const auto releaseProvider = qScopeGuard([&] { provider->release(); });
                return create ? provider->createDatabase(status, target.constData(), dpb->getBufferLength(status), dpb->getBuffer(status))
                              : provider->attachDatabase(status, target.constData(), dpb->getBufferLength(status), dpb->getBuffer(status));
            });
        } catch (...) {
            error = std::current_exception();
        }
        // Under the login's lock the thread learns whether the waiter gave up: if so it owns the
        // attachment and must detach it, otherwise it hands over the result.
        std::unique_lock lock(login->Lock);
        if (login->Abandoned) {
            lock.unlock();
            if (attachment) {
                try {
                    FirebirdClient::Call("detach", QString(), [&](ThrowStatusWrapper* status) { attachment->detach(status); });
                } catch (const EDatabaseError&) {
                    FirebirdClient::Release(attachment);
                }
            }
            return;
        }
        login->Attachment = attachment;
        login->Error = error;
        login->Finished = true;
        login->Done.notify_all();
    }).detach();

    std::unique_lock lock(login->Lock);
    // The predicate covers both a notify sent before the wait starts and a spurious wake-up.
    login->Done.wait(lock, [&] { return login->Finished || login->Stopped; });
    // Finished wins over Stopped: a login that finished just as a stop came is used. Abandoned is
    // set under the same lock, so the thread either sees it or has already handed over.
    if (!login->Finished) {
        login->Abandoned = true;
        qCDebug(lcSql).noquote().nospace() << operation << ' ' << ClientDatabaseString() << " stopped after "
                                           << FirebirdClient::Milliseconds(timer) << " ms";
        throw EFirebirdError::Cancelled(QLatin1String(operation));
    }
    if (login->Error)
        std::rethrow_exception(login->Error);
    qCDebug(lcSql).noquote().nospace() << operation << ' ' << ClientDatabaseString() << " in " << FirebirdClient::Milliseconds(timer) << " ms";
    return login->Attachment;
}

IAttachment* TSQLConnection::Acquire()
{
    // Attach runs outside the lock because it may wait long; only its result is published under
    // it.
    if (!FAttachment) {
        IAttachment* attachment = Attach(false, 0);
        const QMutexLocker lock(&FAttachmentLock);
        FAttachment = attachment;
        // an abort asked for while nothing was attached is not this attachment's
        FAborted = false;
    }
    ++FUsers;
    return FAttachment;
}

void TSQLConnection::CreateDatabase(int pageSize)
{
    // Creation needs no attachment yet: the new one is published, so that a stop can reach it,
    // then detached at once.
    if (FAttachment)
        throw EDatabaseError(QStringLiteral("La connexion est déjà ouverte"));
    if (!IsRemote()) {
        const QFileInfo file(ClientDatabaseString());
        QDir().mkpath(file.path());
    }
    IAttachment* attachment = Attach(true, pageSize);
    {
        const QMutexLocker lock(&FAttachmentLock);
        FAttachment = attachment;
    }
    Detach();
}

void TSQLConnection::DropDatabase()
{
    if (FUsers > 0)
        throw EDatabaseError(QStringLiteral("La base de données est en cours d'utilisation"));
    // A separate login, never stored in FAttachment; the guard lets the handle go when the drop
    // fails.
    IAttachment* attachment = Attach(false, 0);
    auto releaseAttachment = qScopeGuard([&] { attachment->release(); });
    QElapsedTimer timer;
    timer.start();
    FirebirdClient::Call("drop", QString(), [&](ThrowStatusWrapper* status) { attachment->dropDatabase(status); });
    // a database dropped takes its attachment with it
    releaseAttachment.dismiss();
    qCDebug(lcSql).noquote().nospace() << "drop " << ClientDatabaseString() << " in " << FirebirdClient::Milliseconds(timer) << " ms";
}

void TSQLConnection::Release()
{
    // FUsers never goes below 0, so a Release after Detach already reset it is harmless.
    if (FUsers > 0)
        --FUsers;
    // an aborted attachment serves nobody: it goes with its last running use, explicit Open or not
    const bool unused = FUsers == 0;
    bool aborted = false;
    {
        const QMutexLocker lock(&FAttachmentLock);
        aborted = FAborted;
    }
    // Idle here means only the explicit Open's use is left: with Open and one transaction, FUsers
    // is 2, and the transaction's Release leaves 1, which equals 1, so an aborted attachment
    // detaches.
    const bool abortedAndIdle = aborted && FUsers == (FExplicitlyOpen ? 1 : 0);
    if ((unused && !KeepConnection) || abortedAndIdle)
        Detach();
}

void TSQLConnection::Detach()
{
    IAttachment* attachment = nullptr;
    {
        const QMutexLocker lock(&FAttachmentLock);
        // Taken out under the lock, so a stop sees it either as FAttachment or as FDetaching,
        // never lost between them.
        std::swap(attachment, FAttachment);
        // a stop still reaches the detach: a silent server does not answer it either
        FDetaching = attachment;
        FAborted = false;
    }
    // Any use still alive then finds FUsers at 0 on its Release, which keeps it there.
    FUsers = 0;
    FExplicitlyOpen = false;
    if (!attachment)
        return;
    const auto detached = qScopeGuard([this] {
        const QMutexLocker lock(&FAttachmentLock);
        FDetaching = nullptr;
    });
    QElapsedTimer timer;
    timer.start();
    try {
        FirebirdClient::Call("detach", QString(), [&](ThrowStatusWrapper* status) { attachment->detach(status); });
        qCDebug(lcSql).noquote().nospace() << "detach in " << FirebirdClient::Milliseconds(timer) << " ms";
    } catch (const EDatabaseError&) {
        // a lost connection cannot be detached cleanly; the handle still has to go
        FirebirdClient::Release(attachment);
    }
}

bool TSQLConnection::Interrupt(int kind, const char* operation)
{
    IAttachment* attachment = nullptr;
    {
        const QMutexLocker lock(&FAttachmentLock);
        // A login in progress takes priority: there is no attachment to cancel yet.
        if (FLogin) {
            // no attachment yet: the login is given up, whatever the kind of stop
            const std::lock_guard loginLock(FLogin->Lock);
            // The result is already being handed over; the stop comes too late.
            if (FLogin->Finished)
                return false;
            FLogin->Stopped = true;
            FLogin->Done.notify_all();
            return true;
        }
        // The current attachment first, else the one a detach is still ending.
        attachment = FAttachment ? FAttachment : FDetaching;
        if (!attachment)
            return false;
        // decided with the attachment it is for: a stop that lands while the connection
        // attaches again is not the new attachment's
        if (kind == fb_cancel_abort && attachment == FAttachment)
            FAborted = true;
        // a reference of our own: the connection's thread may detach meanwhile
        attachment->addRef();
    }
    const auto releaseAttachment = qScopeGuard([&] { attachment->release(); });
    try {
        FirebirdClient::Call(operation, QString(), [&](ThrowStatusWrapper* status) { attachment->cancelOperation(status, kind); });
    } catch (const EFirebirdError& e) {
        // the call ended, or the attachment went, before the request came
        if (e.GdsCode() == isc_nothing_to_cancel || e.GdsCode() == isc_bad_db_handle || e.IsConnectionLost())
            return false;
        throw;
    }
    return true;
}

bool TSQLConnection::CancelOperation()
{
    const bool requested = Interrupt(fb_cancel_raise, "cancel");
    qCDebug(lcSql) << (requested ? "cancel requested" : "cancel: nothing to cancel");
    return requested;
}

void TSQLConnection::AbortConnection()
{
    const bool requested = Interrupt(fb_cancel_abort, "cancel");
    qCDebug(lcSql) << (requested ? "abort requested" : "abort: the attachment is already gone");
}

namespace {

// The defaults describe as "read committed, wait, read write".
QString Describe(const TTransactionOptions& options)
{
    QStringList words;
    words << (options.Isolation == TTransactionOptions::TIsolation::Snapshot ? QStringLiteral("snapshot") : QStringLiteral("read committed"));
    words << (options.Wait ? QStringLiteral("wait") : QStringLiteral("no wait"));
    if (options.Wait && options.LockTimeout > 0)
        words << QStringLiteral("lock timeout %1 s").arg(options.LockTimeout);
    words << (options.ReadOnly ? QStringLiteral("read only") : QStringLiteral("read write"));
    return words.join(QStringLiteral(", "));
}

} // namespace

// Options from the connection's parameters, read at each construction.
TTransaction::TTransaction(TSQLConnection& connection)
    : TTransaction(connection, connection.DefaultTransactionOptions())
{
}

TTransaction::TTransaction(TSQLConnection& connection, const TTransactionOptions& options)
    : FConnection(connection), FUse(connection)
{
    FStarted.start();
    FHandle = FirebirdClient::Call("start", QString(), [&](ThrowStatusWrapper* status) {
        IXpbBuilder* tpb = FirebirdClient::Util()->getXpbBuilder(status, IXpbBuilder::TPB, nullptr, 0);
        const auto disposeTpb = qScopeGuard([&] { tpb->dispose(); });
        // Snapshot maps to concurrency; read committed with record versions reads the latest
        // committed version.
        if (options.Isolation == TTransactionOptions::TIsolation::Snapshot) {
            tpb->insertTag(status, isc_tpb_concurrency);
        } else {
            tpb->insertTag(status, isc_tpb_read_committed);
            tpb->insertTag(status, isc_tpb_rec_version);
        }
        tpb->insertTag(status, options.Wait ? isc_tpb_wait : isc_tpb_nowait);
        // A lock timeout only makes sense when waiting, so it is left out with no wait or 0.
        if (options.Wait && options.LockTimeout > 0)
            tpb->insertInt(status, isc_tpb_lock_timeout, options.LockTimeout);
        tpb->insertTag(status, options.ReadOnly ? isc_tpb_read : isc_tpb_write);
        return FUse.Attachment()->startTransaction(status, tpb->getBufferLength(status), tpb->getBuffer(status));
    });
    qCDebug(lcSql).noquote().nospace() << "start transaction (" << Describe(options) << ") in "
                                       << FirebirdClient::Milliseconds(FStarted) << " ms";
}

TTransaction::~TTransaction()
{
    // An active transaction is rolled back; a failed rollback cannot throw out of a destructor, so
    // its handle is released instead. FUse then releases the connection after this body.
    if (FHandle) {
        try {
            Rollback();
        } catch (const EDatabaseError&) {
            FirebirdClient::Release(FHandle);
        }
    }
}

ITransaction* TTransaction::Handle() const
{
    // Throws once Commit or Rollback has ended the transaction.
    if (!FHandle)
        throw EDatabaseError(QStringLiteral("La transaction est terminée"));
    return FHandle;
}

void TTransaction::Commit()
{
    ITransaction* handle = Handle();
    QElapsedTimer timer;
    timer.start();
    FirebirdClient::Call("commit", QString(), [&](ThrowStatusWrapper* status) { handle->commit(status); });
    // Cleared only after a successful commit: a failed commit leaves the transaction active for
    // Rollback or the destructor.
    FHandle = nullptr;
    qCDebug(lcSql).noquote().nospace() << "commit in " << FirebirdClient::Milliseconds(timer) << " ms, after "
                                       << FirebirdClient::Milliseconds(FStarted) << " ms of transaction";
}

void TTransaction::Rollback()
{
    ITransaction* handle = Handle();
    QElapsedTimer timer;
    timer.start();
    try {
        FirebirdClient::Call("rollback", QString(), [&](ThrowStatusWrapper* status) { handle->rollback(status); });
        FHandle = nullptr;
    } catch (const EDatabaseError&) {
        // The handle goes even on failure, so Active becomes false and the destructor will not try
        // again.
        FirebirdClient::Release(FHandle);
        throw;
    }
    qCDebug(lcSql).noquote().nospace() << "rollback in " << FirebirdClient::Milliseconds(timer) << " ms, after "
                                       << FirebirdClient::Milliseconds(FStarted) << " ms of transaction";
}
