#include "platform/sql/SQLConnection.h"

#include "platform/paths/WindowsPaths.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/text/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ibase.h>

using namespace Firebird;

namespace {

int NameEnd(const QString& line) { return int(line.indexOf(u'=')); }

bool IsTrue(const QString& value)
{
    return value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || value == QStringLiteral("1");
}

// "srv:path" or "srv/3050:path" names a server; "C:\..." is a drive, "/..." a local file.
int ServerColon(const QString& database)
{
    if (database.startsWith(u'/') || WindowsPaths::HasDrive(database))
        return -1;
    const int colon = int(database.indexOf(u':'));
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
    for (const QString& line : Params) {
        const int end = NameEnd(line);
        if (end >= 0 && line.left(end).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(end + 1);
    }
    return {};
}

void TSQLConnection::SetParamValue(const QString& name, const QString& value)
{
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
    return ok && (dialect == 1 || dialect == 3) ? dialect : 3;
}

TTransactionOptions TSQLConnection::DefaultTransactionOptions() const
{
    TTransactionOptions options;
    const QString isolation = ParamValue(QStringLiteral("Interbase TransIsolation"));
    if (isolation.compare(QStringLiteral("RepeatableRead"), Qt::CaseInsensitive) == 0
        || isolation.compare(QStringLiteral("Snapshot"), Qt::CaseInsensitive) == 0)
        options.Isolation = TTransactionOptions::TIsolation::Snapshot;
    const QString wait = ParamValue(QStringLiteral("WaitOnLocks"));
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
    return WindowsPaths::ToLocal(database);
}

void TSQLConnection::Open()
{
    if (!FExplicitlyOpen) {
        Acquire();
        FExplicitlyOpen = true;
    }
}

void TSQLConnection::Close()
{
    if (FExplicitlyOpen) {
        FExplicitlyOpen = false;
        Release();
    }
}

IAttachment* TSQLConnection::Attach(bool create, int pageSize)
{
    const QString database = ParamValue(QStringLiteral("Database"));
    if (database.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Aucune base de données n'est indiquée dans les paramètres de connexion"));
    const QByteArray target = IsRemote() ? Win1252::Encode(database) : QFile::encodeName(ClientDatabaseString());
    QString charSet = ParamValue(QStringLiteral("ServerCharSet")).trimmed().toUpper();
    if (charSet.isEmpty())
        charSet = QStringLiteral("WIN1252");
    // every text of this program crosses the connection as Windows-1252 bytes
    if (charSet != QStringLiteral("WIN1252") && charSet != QStringLiteral("NONE"))
        throw EDatabaseError(QStringLiteral("Le jeu de caractères « %1 » du paramètre ServerCharSet n'est pas pris en charge : "
                                            "indiquez WIN1252, ou rien.")
                                 .arg(ParamValue(QStringLiteral("ServerCharSet")).trimmed()));
    return FirebirdClient::Call([&](ThrowStatusWrapper* status) {
        IXpbBuilder* dpb = FirebirdClient::Util()->getXpbBuilder(status, IXpbBuilder::DPB, nullptr, 0);
        struct Dispose {
            IXpbBuilder* B;
            ~Dispose() { B->dispose(); }
        } dispose{dpb};
        const QByteArray user = Win1252::Encode(ParamValue(QStringLiteral("User_Name")));
        const QByteArray password = Win1252::Encode(ParamValue(QStringLiteral("Password")));
        const QByteArray role = Win1252::Encode(ParamValue(QStringLiteral("RoleName")));
        if (!user.isEmpty())
            dpb->insertString(status, isc_dpb_user_name, user.constData());
        if (!password.isEmpty())
            dpb->insertString(status, isc_dpb_password, password.constData());
        if (!role.isEmpty() && !create)
            dpb->insertString(status, isc_dpb_sql_role_name, role.constData());
        if (!create)
            dpb->insertString(status, isc_dpb_lc_ctype, charSet.toLatin1().constData());
        if (create) {
            dpb->insertInt(status, isc_dpb_page_size, pageSize);
            dpb->insertString(status, isc_dpb_set_db_charset, "WIN1252");
            dpb->insertInt(status, isc_dpb_sql_dialect, 3);
        } else {
            dpb->insertInt(status, isc_dpb_sql_dialect, Dialect());
        }
        IProvider* provider = FirebirdClient::Master()->getDispatcher();
        struct ReleaseProvider {
            IProvider* P;
            ~ReleaseProvider() { P->release(); }
        } releaseProvider{provider};
        return create ? provider->createDatabase(status, target.constData(), dpb->getBufferLength(status), dpb->getBuffer(status))
                      : provider->attachDatabase(status, target.constData(), dpb->getBufferLength(status), dpb->getBuffer(status));
    });
}

IAttachment* TSQLConnection::Acquire()
{
    if (!FAttachment)
        FAttachment = Attach(false, 0);
    ++FUsers;
    return FAttachment;
}

void TSQLConnection::CreateDatabase(int pageSize)
{
    if (FAttachment)
        throw EDatabaseError(QStringLiteral("La connexion est déjà ouverte"));
    if (!IsRemote()) {
        const QFileInfo file(ClientDatabaseString());
        QDir().mkpath(file.path());
    }
    FAttachment = Attach(true, pageSize);
    Detach();
}

void TSQLConnection::DropDatabase()
{
    if (FUsers > 0)
        throw EDatabaseError(QStringLiteral("La base de données est en cours d'utilisation"));
    IAttachment* attachment = Attach(false, 0);
    try {
        FirebirdClient::Call([&](ThrowStatusWrapper* status) { attachment->dropDatabase(status); });
    } catch (const EDatabaseError&) {
        attachment->release();
        throw;
    }
}

void TSQLConnection::Release()
{
    if (FUsers > 0 && --FUsers == 0 && !KeepConnection)
        Detach();
}

void TSQLConnection::Detach()
{
    if (!FAttachment)
        return;
    try {
        FirebirdClient::Call([&](ThrowStatusWrapper* status) { FAttachment->detach(status); });
        FAttachment = nullptr;
    } catch (const EDatabaseError&) {
        // a lost connection cannot be detached cleanly; the handle still has to go
        FirebirdClient::Release(FAttachment);
    }
    FUsers = 0;
    FExplicitlyOpen = false;
}

TTransaction::TTransaction(TSQLConnection& connection)
    : TTransaction(connection, connection.DefaultTransactionOptions())
{
}

TTransaction::TTransaction(TSQLConnection& connection, const TTransactionOptions& options)
    : FConnection(connection), FUse(connection)
{
    FHandle = FirebirdClient::Call([&](ThrowStatusWrapper* status) {
        IXpbBuilder* tpb = FirebirdClient::Util()->getXpbBuilder(status, IXpbBuilder::TPB, nullptr, 0);
        struct Dispose {
            IXpbBuilder* B;
            ~Dispose() { B->dispose(); }
        } dispose{tpb};
        if (options.Isolation == TTransactionOptions::TIsolation::Snapshot) {
            tpb->insertTag(status, isc_tpb_concurrency);
        } else {
            tpb->insertTag(status, isc_tpb_read_committed);
            tpb->insertTag(status, isc_tpb_rec_version);
        }
        tpb->insertTag(status, options.Wait ? isc_tpb_wait : isc_tpb_nowait);
        tpb->insertTag(status, options.ReadOnly ? isc_tpb_read : isc_tpb_write);
        return FUse.Attachment()->startTransaction(status, tpb->getBufferLength(status), tpb->getBuffer(status));
    });
}

TTransaction::~TTransaction()
{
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
    if (!FHandle)
        throw EDatabaseError(QStringLiteral("La transaction est terminée"));
    return FHandle;
}

void TTransaction::Commit()
{
    ITransaction* handle = Handle();
    FirebirdClient::Call([&](ThrowStatusWrapper* status) { handle->commit(status); });
    FHandle = nullptr;
}

void TTransaction::Rollback()
{
    ITransaction* handle = Handle();
    try {
        FirebirdClient::Call([&](ThrowStatusWrapper* status) { handle->rollback(status); });
        FHandle = nullptr;
    } catch (const EDatabaseError&) {
        FirebirdClient::Release(FHandle);
        throw;
    }
}
