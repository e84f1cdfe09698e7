// The wallet window on 1,000,000 wallets (embedded engine): "Sélectionner" beside a fetch loop
// written directly on the Firebird client and beside Qt's own SQL module (QIBASE driver, a
// QSqlQueryModel fetched to its last row), how long the event loop waits meanwhile and how soon
// a stop empties the grid, the memory the loaded wallets take, "Valider" of 10,000 corrections
// beside the same updates written directly on the client, typing them, and the export of every
// wallet beside a plain loop writing the same bytes; then the grid at spreadsheet speed: a
// paste of 10,000 amounts and its undo beside the ApplyUpdates of the same corrections, and one
// correction over 100,000 selected wallets, and the longest of the single actions (a typed cell,
// its undo, a fill, a deletion...) on the event loop. With a server (TERVANE_BENCH_SERVER), the
// same window as on a remote site: "Sélectionner" of 25,000 wallets and "Valider" of 1,000
// corrections through a relay that makes a 20 ms round trip, beside the same directly
// (`--remote` runs that part alone). Then the view of the loaded wallets: a title click sorting
// them, « find next » and « Filtrer sur cette valeur », each beside a plain loop doing the same
// work (`bench_wallets --view` measures only these three, on a window loaded once). The
// recovery store's figures, typing with it and one action with and without it, can be run
// alone too (`bench_wallets --recovery`), and so can the paste, its undo and the correction of
// a selection (`bench_wallets --grid`).
#include "BenchSupport.h"
#include "TcpRelay.h"

#include "common/Globals.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "editor/RecoveryLink.h"
#include "editor/GridActions.h"
#include "editor/WalletGridView.h"
#include "platform/dataset/TextSearch.h"
#include "platform/widgets/FindBar.h"
#include "platform/widgets/GridSort.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/DBGrid.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/text/Win1252.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <cstdio>
#include <cstring>
#include <limits>
#include <firebird/Interface.h>
#include <ibase.h>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace Firebird;

namespace {

constexpr int Wallets = 1000000;
constexpr int ChangedWallets = 10000;
constexpr int Runs = 3;
// Sélectionner against the raw fetch differs by a few per cent: a median of three pairs moves
// by as much on a busy machine.
constexpr int LoadRuns = 5;
constexpr int ApplyRounds = 8; // even: each part goes first as often as the other

// --- the same work directly on the client ----------------------------------------------

template <typename F>
auto Raw(F&& call)
{
    try {
        return call();
    } catch (const FbException& e) {
        throw FirebirdClient::ToError(e.getStatus());
    }
}

/// Releases what is left of an interface when a call failed half-way.
template <typename T>
struct TRef {
    T* P = nullptr;
    TRef() = default;
    explicit TRef(T* p) : P(p) {}
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    ~TRef() { if (P) P->release(); }
    T* operator->() const { return P; }
};

/// An attachment and a transaction as the window's connection makes them: the application's
/// account, WIN1252, dialect 3, read committed (record version), waiting on locks.
class TRawSession {
public:
    TRawSession(const QString& file, bool readOnly) : FMaster(FirebirdClient::Master()), FStatus(FMaster->getStatus())
    {
        Raw([&] {
            FProvider.P = FMaster->getDispatcher();
            IUtil* util = FMaster->getUtilInterface();
            IXpbBuilder* dpb = util->getXpbBuilder(&FStatus, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&FStatus, isc_dpb_user_name, "client");
            dpb->insertString(&FStatus, isc_dpb_lc_ctype, "WIN1252");
            dpb->insertInt(&FStatus, isc_dpb_sql_dialect, 3);
            const QByteArray path = QFile::encodeName(file);
            FAttachment.P = FProvider->attachDatabase(&FStatus, path.constData(), dpb->getBufferLength(&FStatus), dpb->getBuffer(&FStatus));
            dpb->dispose();
            IXpbBuilder* tpb = util->getXpbBuilder(&FStatus, IXpbBuilder::TPB, nullptr, 0);
            tpb->insertTag(&FStatus, isc_tpb_read_committed);
            tpb->insertTag(&FStatus, isc_tpb_rec_version);
            tpb->insertTag(&FStatus, isc_tpb_wait);
            tpb->insertTag(&FStatus, readOnly ? isc_tpb_read : isc_tpb_write);
            FTransaction.P = FAttachment->startTransaction(&FStatus, tpb->getBufferLength(&FStatus), tpb->getBuffer(&FStatus));
            tpb->dispose();
        });
    }
    ~TRawSession() { FStatus.dispose(); }

    ThrowStatusWrapper* Status() { return &FStatus; }
    IAttachment* Attachment() const { return FAttachment.P; }
    ITransaction* Transaction() const { return FTransaction.P; }

    void CommitAndDetach()
    {
        Raw([&] {
            FTransaction->commit(&FStatus);
            FTransaction.P = nullptr;
            FAttachment->detach(&FStatus);
            FAttachment.P = nullptr;
        });
    }

private:
    IMaster* FMaster;
    ThrowStatusWrapper FStatus;
    TRef<IProvider> FProvider;
    TRef<IAttachment> FAttachment;
    TRef<ITransaction> FTransaction;
};

/// Lets the engine write the working copy through the system's cache. With forced writes each
/// of the thousands of pages that 10,000 scattered updates touch is a synchronous disk write,
/// whose noise would drown both write figures.
void WithoutForcedWrites(const QString& file)
{
    IMaster* master = FirebirdClient::Master();
    ThrowStatusWrapper status(master->getStatus());
    Raw([&] {
        TRef<IProvider> provider(master->getDispatcher());
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&status, isc_dpb_force_write, 0);
        const QByteArray path = QFile::encodeName(file);
        TRef<IAttachment> attachment(provider->attachDatabase(&status, path.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
        dpb->dispose();
        attachment->detach(&status);
        attachment.P = nullptr;
    });
    status.dispose();
}

/// Attach, read-only transaction, prepare, fetch every row into the statement's own message
/// and drop it, commit, detach. Returns the seconds taken.
double RawFetch(const QString& file, const QByteArray& sql, std::int64_t* rows)
{
    const Bench::TStopwatch watch;
    TRawSession session(file, true);
    ThrowStatusWrapper* status = session.Status();
    std::int64_t count = 0;
    Raw([&] {
        TRef<IStatement> statement(session.Attachment()->prepare(status, session.Transaction(), 0, sql.constData(), 3,
                                                                 IStatement::PREPARE_PREFETCH_METADATA));
        TRef<IMessageMetadata> meta(statement->getOutputMetadata(status));
        std::vector<unsigned char> buffer(meta->getMessageLength(status));
        TRef<IResultSet> cursor(statement->openCursor(status, session.Transaction(), nullptr, nullptr, meta.P, 0));
        while (cursor->fetchNext(status, buffer.data()) == IStatus::RESULT_OK)
            ++count;
        cursor->close(status);
        cursor.P = nullptr;
        statement->free(status);
        statement.P = nullptr;
    });
    session.CommitAndDetach();
    *rows = count;
    return watch.Seconds();
}

/// One wallet's correction of PAYE, in cents; no value is SQL null.
struct TChange {
    int RecIndex;
    std::int32_t Id;
    std::optional<std::int64_t> Old;
    std::optional<std::int64_t> New;
};

/// The statements that the window's provider generates for a change of PAYE (key and loaded
/// value in the condition), prepared on first use, run in one transaction, each required to
/// change exactly one row. Returns the seconds taken, attach to detach.
double RawUpdate(const QString& file, const std::vector<TChange>& changes)
{
    struct TPrepared {
        TRef<IStatement> Statement;
        TRef<IMessageMetadata> Meta;
        std::vector<unsigned char> Buffer;
        unsigned Offset[3] = {};
        unsigned NullOffset[3] = {};
    };
    static const char* const Texts[2] = {
        "update PORTE_MONNAIE set PAYE = ? where ID = ? and PAYE = ?",
        "update PORTE_MONNAIE set PAYE = ? where ID = ? and PAYE is null",
    };
    static const unsigned Types[3] = {SQL_INT64, SQL_LONG, SQL_INT64};

    const Bench::TStopwatch watch;
    TRawSession session(file, false);
    ThrowStatusWrapper* status = session.Status();
    Raw([&] {
        TPrepared prepared[2];
        for (const TChange& change : changes) {
            const int kind = change.Old ? 0 : 1;
            TPrepared& p = prepared[kind];
            if (!p.Statement.P) {
                p.Statement.P = session.Attachment()->prepare(status, session.Transaction(), 0, Texts[kind], 3, IStatement::PREPARE_PREFETCH_METADATA);
                p.Meta.P = p.Statement->getInputMetadata(status);
                p.Buffer.assign(p.Meta->getMessageLength(status), 0);
                for (unsigned i = 0; i < p.Meta->getCount(status); ++i) {
                    if ((p.Meta->getType(status, i) & ~1u) != Types[i])
                        throw std::runtime_error("unexpected parameter type in the wallet update");
                    p.Offset[i] = p.Meta->getOffset(status, i);
                    p.NullOffset[i] = p.Meta->getNullOffset(status, i);
                }
            }
            unsigned char* b = p.Buffer.data();
            const auto setNull = [&](int i, bool null) {
                const short flag = null ? -1 : 0;
                std::memcpy(b + p.NullOffset[i], &flag, sizeof flag);
            };
            setNull(0, !change.New);
            if (change.New)
                std::memcpy(b + p.Offset[0], &*change.New, sizeof(std::int64_t));
            setNull(1, false);
            std::memcpy(b + p.Offset[1], &change.Id, sizeof(std::int32_t));
            if (change.Old) {
                setNull(2, false);
                std::memcpy(b + p.Offset[2], &*change.Old, sizeof(std::int64_t));
            }
            p.Statement->execute(status, session.Transaction(), p.Meta.P, b, nullptr, nullptr);
            if (p.Statement->getAffectedRecords(status) != 1)
                throw std::runtime_error(qPrintable(QStringLiteral("wallet %1: the update did not change exactly one row").arg(change.Id)));
        }
        for (TPrepared& p : prepared) {
            if (p.Statement.P) {
                p.Statement->free(status);
                p.Statement.P = nullptr;
            }
        }
    });
    session.CommitAndDetach();
    return watch.Seconds();
}

/// Reads every wallet: the garbage that earlier updates left is collected here, outside the
/// timed parts, so that the raw loop and the window's write find the same table.
void ScanWallets(const QString& file)
{
    std::int64_t rows = 0;
    RawFetch(file, QByteArrayLiteral("select ID, PAYE from PORTE_MONNAIE"), &rows);
}

// --- the window --------------------------------------------------------------------------

/// The connection module on the benchmark's database, then the window, shown, as the program
/// starts them.
std::unique_ptr<TFMAJData> OpenWindow(TApplication& application, const QString& file)
{
    auto* module = new TDBExpressConnection(&application);
    SharedSQLConnection = module->Database;
    module->Database->SetParamValue(QStringLiteral("Database"), file);
    module->Database->SetParamValue(QStringLiteral("User_Name"), QStringLiteral("client"));
    auto window = std::make_unique<TFMAJData>();
    // the module saves its configuration as it goes: with the window, while the workspace
    // that holds the configuration is still there
    QObject::connect(window.get(), &QObject::destroyed, module, [module] {
        if (SharedSQLConnection == module->Database)
            SharedSQLConnection = nullptr;
        delete module;
    });
    window->show();
    QCoreApplication::processEvents();
    return window;
}

void CheckLoaded(TFMAJData& window)
{
    // the raw loop's statement, or the comparison means nothing
    if (window.SQLQuery1->SQL != TFMAJData::BaseStatement() + TFMAJData::OrderClause())
        throw std::runtime_error(qPrintable(QStringLiteral("the window ran another statement: %1").arg(window.SQLQuery1->SQL)));
    const int rows = window.DBGrid1->model()->rowCount();
    if (rows != Wallets)
        throw std::runtime_error(qPrintable(QStringLiteral("the grid shows %1 wallets, not %2").arg(rows).arg(Wallets)));
}

/// Records when the event loop turns, to the millisecond, whatever loop runs.
class TLoopTurns {
public:
    TLoopTurns()
    {
        // a millisecond apart, not at every turn: a zero timer would keep a core busy and slow
        // the load it watches
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Turn(); });
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.start(1);
        FClock.start();
        Turn();
    }
    void Turn()
    {
        const qint64 now = FClock.nsecsElapsed();
        FLongest = std::max(FLongest, now - FLast);
        FLast = now;
    }
    /// The longest wait between two turns, the first and the last moment counted as turns.
    double LongestGap()
    {
        Turn();
        return double(FLongest) / 1e9;
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};

/// "Sélectionner" with nothing loaded before: seconds until the click handler returns, the
/// grid's model reset with every wallet. `after` gets the seconds of the events that follow
/// (layout and first paint), `stall` the longest wait of the event loop during the click.
double Select(TFMAJData& window, double* after, double* stall = nullptr)
{
    window.CDS->Close();
    QCoreApplication::processEvents();
    const Bench::TStopwatch watch;
    std::optional<TLoopTurns> turns;
    if (stall)
        turns.emplace();
    window.ButtonSelectClick();
    const double seconds = watch.Seconds();
    if (stall)
        *stall = turns->LongestGap();
    CheckLoaded(window);
    const Bench::TStopwatch events;
    QCoreApplication::processEvents();
    *after = events.Seconds();
    return seconds;
}

/// "Sélectionner" stopped as soon as `when` holds (checked at every turn of the loop): seconds
/// from the stop until the click handler returns with an empty grid.
double StoppedSelect(TFMAJData& window, const std::function<bool()>& when)
{
    window.CDS->Close();
    QCoreApplication::processEvents();
    std::optional<Bench::TStopwatch> stopped;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!stopped && window.Busy() && when()) {
            stopped.emplace();
            window.StopClick();
        }
    });
    watch.start(0);
    window.ButtonSelectClick();
    watch.stop();
    if (!stopped)
        throw std::runtime_error("the selection ended before it could be stopped");
    const double seconds = stopped->Seconds();
    if (window.CDS->Active() || window.DBGrid1->model()->rowCount() != 0)
        throw std::runtime_error("a stopped selection left wallets in the grid");
    return seconds;
}

// --- Qt's own SQL module on the same statement ------------------------------------------------

/// Attach, the statement in a QSqlQueryModel on the QIBASE driver fetched to its last row,
/// detach. Returns the seconds taken; `rows` gets the rows the model holds.
double PeerLoad(const QString& file, const QString& sql, std::int64_t* rows)
{
    const Bench::TStopwatch watch;
    const QString name = QStringLiteral("peer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(file);
        db.setUserName(QStringLiteral("client"));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=WIN1252"));
        if (!db.open())
            throw std::runtime_error(qPrintable(QStringLiteral("QIBASE: %1").arg(db.lastError().text())));
        QSqlQueryModel model;
        model.setQuery(QSqlQuery(sql, db));
        if (model.lastError().isValid())
            throw std::runtime_error(qPrintable(QStringLiteral("QIBASE: %1").arg(model.lastError().text())));
        while (model.canFetchMore())
            model.fetchMore();
        *rows = model.rowCount();
        model.clear();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return watch.Seconds();
}

/// `count` wallets (10,000 unless told) spread over the grid, starting at `offset`, with PAYE
/// one euro more (five euros where it is null).
std::vector<TChange> PickChanges(TClientDataSet& cds, int offset, int count = ChangedWallets)
{
    const int id = cds.FieldByName(QStringLiteral("ID")).Index();
    const TField& paye = cds.FieldByName(QStringLiteral("PAYE"));
    const int step = cds.RecordCount() / count;
    std::vector<TChange> changes;
    for (int i = 0; i < count; ++i) {
        TChange change;
        change.RecIndex = i * step + offset;
        change.Id = cds.ValueAt(change.RecIndex, id).toInt();
        const QVariant value = cds.ValueAt(change.RecIndex, paye.Index());
        if (value.isValid()) {
            const TBcd amount = value.value<TBcd>();
            if (amount.Scale() != 2)
                throw std::runtime_error("PAYE is not loaded in cents");
            change.Old = amount.Units();
        }
        change.New = change.Old ? *change.Old + 100 : 500;
        changes.push_back(change);
    }
    return changes;
}

/// The corrections typed into the dataset, the grid not repainting meanwhile: without an event
/// loop between them, 10,000 edits would pile up 10,000 dirty rectangles for one paint.
void EditThroughDataSet(TFMAJData& window, const std::vector<TChange>& changes)
{
    TClientDataSet& cds = *window.CDS;
    TField& paye = cds.FieldByName(QStringLiteral("PAYE"));
    window.DBGrid1->setUpdatesEnabled(false);
    for (const TChange& change : changes) {
        cds.SetRecNo(change.RecIndex + 1);
        cds.Edit();
        paye.SetValue(QVariant::fromValue(TBcd(*change.New, 2)));
        cds.Post();
    }
    window.DBGrid1->setUpdatesEnabled(true);
    if (cds.ChangeCount() != int(changes.size()))
        throw std::runtime_error("the dataset did not record every change");
}

// --- a remote site: the server on loopback, directly and through a delayed relay --------------

constexpr int WanWallets = 25000;
constexpr int WanChanges = 1000;
constexpr int WanRuns = 3;
// each way: a 20 ms round trip, as a school reaching the district's server through a VPN
constexpr std::chrono::milliseconds WanDelay(10);

struct TWanFigures {
    std::vector<double> SelectDirect, SelectRelay, ApplyDirect, ApplyRelay;
    /// Where the time of one Sélectionner through the relay goes, step by step.
    QStringList Steps;
};

/// The SQL layer's trace of one work, summed by step: milliseconds and count of each.
class TStepTrace {
public:
    TStepTrace()
    {
        Self() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("tervane.sql.debug=true"));
        FPrevious = qInstallMessageHandler(&TStepTrace::Handle);
    }
    ~TStepTrace()
    {
        qInstallMessageHandler(FPrevious);
        QLoggingCategory::setFilterRules(QString());
        Self() = nullptr;
    }
    QStringList Steps() const
    {
        QStringList steps;
        for (const auto& [name, step] : FSteps)
            steps.append(QStringLiteral("%1 %2 x, %3 ms").arg(name).arg(step.second).arg(Bench::Number(step.first, 1)));
        return steps;
    }

private:
    static TStepTrace*& Self()
    {
        static TStepTrace* self = nullptr;
        return self;
    }
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& line)
    {
        if (!Self() || qstrcmp(context.category, "tervane.sql") != 0)
            return;
        static const QRegularExpression timed(QStringLiteral("^(attach|start transaction|prepare|open cursor|close cursor|commit|rollback|detach)"
                                                             ".*? in ([0-9.]+) ms"));
        const QRegularExpressionMatch match = timed.match(line);
        if (!match.hasMatch())
            return;
        std::pair<double, int>& step = Self()->FSteps[match.captured(1) == QStringLiteral("close cursor") ? QStringLiteral("open to last row")
                                                                                                        : match.captured(1)];
        step.first += match.captured(2).toDouble();
        ++step.second;
    }
    std::map<QString, std::pair<double, int>> FSteps;
    QtMessageHandler FPrevious = nullptr;
};

/// Sélectionner of the first WanWallets wallets and Valider (the dataset's ApplyUpdates, as in
/// (e)) of WanChanges corrections, through the server `server` directly and through a relay
/// that delays each way by WanDelay, in turn; each write goes to wallets no run wrote before.
TWanFigures MeasureWan(TApplication& application, const QString& file, const QString& server)
{
    TWanFigures figures;
    TRelay relay(server, WanDelay, WanDelay);
    const QString direct = server + u':' + file;
    const QString relayed = relay.Through(direct);
    auto window = OpenWindow(application, direct);
    window->SQLQuery1->SQLConnection->SetParamValue(QStringLiteral("Password"), qEnvironmentVariable("TERVANE_TEST_CLIENT_PASSWORD"));
    TClientDataSet& cds = *window->CDS;
    const auto select = [&](const QString& database) {
        cds.Close();
        window->SQLQuery1->SQLConnection->SetParamValue(QStringLiteral("Database"), database);
        window->EditWhere->setText(QStringLiteral("pm.ID <= %1").arg(WanWallets));
        QCoreApplication::processEvents();
        const Bench::TStopwatch watch;
        window->ButtonSelectClick();
        const double seconds = watch.Seconds();
        if (window->DBGrid1->model()->rowCount() != WanWallets)
            throw std::runtime_error(qPrintable(QStringLiteral("the remote selection shows %1 wallets, not %2")
                                                    .arg(window->DBGrid1->model()->rowCount())
                                                    .arg(WanWallets)));
        QCoreApplication::processEvents();
        return seconds;
    };
    int round = 0;
    const auto apply = [&](const QString& database) {
        window->SQLQuery1->SQLConnection->SetParamValue(QStringLiteral("Database"), database);
        const std::vector<TChange> changes = PickChanges(cds, round++, WanChanges);
        EditThroughDataSet(*window, changes);
        const Bench::TStopwatch watch;
        const int written = cds.ApplyUpdates(0);
        const double seconds = watch.Seconds();
        if (written != WanChanges || cds.ChangeCount() != 0)
            throw std::runtime_error("ApplyUpdates through the server did not write every change");
        return seconds;
    };
    // one untimed round, then the pairs, each part first every other pair
    select(direct);
    select(relayed);
    for (int run = 0; run < WanRuns; ++run) {
        if (run % 2 == 0) {
            figures.SelectDirect.push_back(select(direct));
            figures.SelectRelay.push_back(select(relayed));
        } else {
            figures.SelectRelay.push_back(select(relayed));
            figures.SelectDirect.push_back(select(direct));
        }
    }
    {
        TStepTrace trace;
        select(relayed);
        figures.Steps = trace.Steps();
    }
    for (int run = 0; run < WanRuns; ++run) {
        if (run % 2 == 0) {
            figures.ApplyDirect.push_back(apply(direct));
            figures.ApplyRelay.push_back(apply(relayed));
        } else {
            figures.ApplyRelay.push_back(apply(relayed));
            figures.ApplyDirect.push_back(apply(direct));
        }
    }
    window.reset();
    return figures;
}

/// (w) when TERVANE_BENCH_SERVER names a server: the remote figures on a copy of `file`, as rows
/// of `table`.
std::optional<TWanFigures> RemoteRows(TApplication& application, const Bench::TWorkspace& workspace, const QString& file, Bench::TTable& table)
{
    const QString server = qEnvironmentVariable("TERVANE_BENCH_SERVER");
    if (server.isEmpty()) {
        table.Row(QStringLiteral("(w) through the server"), QStringLiteral("not run"), QStringLiteral("TERVANE_BENCH_SERVER names none"));
        return std::nullopt;
    }
    // a copy of its own, which the embedded engine never opened
    const QString remoteFile = workspace.Path() + QStringLiteral("/remote.fdb");
    if (!QFile::copy(file, remoteFile))
        throw std::runtime_error("cannot copy the database for the server");
    TWanFigures wan = MeasureWan(application, remoteFile, server);
    table.Row(QStringLiteral("(w) Sélectionner of %1 wallets through the server").arg(WanWallets),
              Bench::Seconds(Bench::Median(wan.SelectDirect)), Bench::Runs(wan.SelectDirect));
    table.Row(QStringLiteral("    the same through a %1 ms round trip").arg(2 * WanDelay.count()),
              Bench::Seconds(Bench::Median(wan.SelectRelay)), Bench::Runs(wan.SelectRelay));
    table.Row(QStringLiteral("    wan select ratio"), Bench::Number(Bench::MedianRatio(wan.SelectRelay, wan.SelectDirect), 2),
              QStringLiteral("target <= 1.5 where the protocol allows, ") + Bench::Pairs(wan.SelectRelay, wan.SelectDirect));
    for (const QString& step : wan.Steps)
        table.Row(QStringLiteral("      one of them, step by step"), step);
    table.Row(QStringLiteral("    Valider of %1 corrections through the server").arg(WanChanges),
              Bench::Seconds(Bench::Median(wan.ApplyDirect)), Bench::Runs(wan.ApplyDirect));
    table.Row(QStringLiteral("    the same through a %1 ms round trip").arg(2 * WanDelay.count()),
              Bench::Seconds(Bench::Median(wan.ApplyRelay)), Bench::Runs(wan.ApplyRelay));
    table.Row(QStringLiteral("    wan apply ratio"), Bench::Number(Bench::MedianRatio(wan.ApplyRelay, wan.ApplyDirect), 2),
              QStringLiteral("target <= 2, ") + Bench::Pairs(wan.ApplyRelay, wan.ApplyDirect));
    return wan;
}

void RemoteFigures(const std::optional<TWanFigures>& wan)
{
    if (!wan)
        return;
    Bench::Figure("wan_select_ratio", Bench::MedianRatio(wan->SelectRelay, wan->SelectDirect));
    Bench::Figure("wan_apply_ratio", Bench::MedianRatio(wan->ApplyRelay, wan->ApplyDirect));
}

/// `--remote`: the remote figures (w) alone.
int RunRemote(TApplication& application)
{
    Bench::TWorkspace workspace;
    QString origin;
    const QString file = workspace.DemoDatabaseCopy(DemoDatabase::TSize::Benchmark, 1, &origin);
    WithoutForcedWrites(file);
    Bench::TTable table(QStringLiteral("Wallets through the server; database %1").arg(origin));
    const std::optional<TWanFigures> wan = RemoteRows(application, workspace, file, table);
    table.Print();
    RemoteFigures(wan);
    return 0;
}

/// The same corrections as one action, as a paste or a bulk correction makes them: the controls
/// and the recovery store told once, at the end. Seconds.
double EditInOneAction(TFMAJData& window, const std::vector<TChange>& changes)
{
    TClientDataSet& cds = *window.CDS;
    TField& paye = cds.FieldByName(QStringLiteral("PAYE"));
    const Bench::TStopwatch watch;
    cds.DisableControls();
    for (const TChange& change : changes) {
        cds.SetRecNo(change.RecIndex + 1);
        cds.Edit();
        paye.SetValue(QVariant::fromValue(TBcd(*change.New, 2)));
        cds.Post();
    }
    cds.EnableControls();
    const double seconds = watch.Seconds();
    if (cds.ChangeCount() != int(changes.size()))
        throw std::runtime_error("the dataset did not record every change");
    return seconds;
}

qint64 StoreBytes(const TFMAJData& window)
{
    const QString path = window.Recovery()->Store()->Path();
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size() + QFileInfo(path + QStringLiteral("-actions")).size();
}

/// (t) the corrections typed one cell after another, the recovery store recording each: the
/// seconds of the typing and of the store's share are appended. Then (f) the operator's pause
/// before Valider, in which the window has the store fold its action log into its database.
void TimedTyping(TFMAJData& window, const std::vector<TChange>& changes, std::vector<double>& edit, std::vector<double>& recording,
                 std::vector<double>& folding)
{
    const qint64 recordingBefore = window.Recovery()->RecordingNs();
    const Bench::TStopwatch editing;
    EditThroughDataSet(window, changes);
    edit.push_back(editing.Seconds());
    recording.push_back(double(window.Recovery()->RecordingNs() - recordingBefore) / 1e9);
    const Bench::TStopwatch pause;
    if (!window.Recovery()->Store()->Fold())
        throw std::runtime_error("the store could not fold its log");
    folding.push_back(pause.Seconds());
}

void FoldRow(Bench::TTable& table, const std::vector<double>& folding)
{
    table.Row(QStringLiteral("(f) in the pause after the typing, the store's log folded into its database"), Bench::Seconds(Bench::Median(folding)),
              Bench::Runs(folding));
}

/// (e) ApplyUpdates of the pending corrections, after a read of the whole table. Seconds.
double TimedApply(TFMAJData& window, const QString& file)
{
    ScanWallets(file);
    const Bench::TStopwatch watch;
    const int written = window.CDS->ApplyUpdates(0);
    const double seconds = watch.Seconds();
    if (written != ChangedWallets || window.CDS->ChangeCount() != 0)
        throw std::runtime_error("ApplyUpdates did not write every change");
    return seconds;
}

struct TOneActionFigures {
    std::vector<double> Off, On;
    /// The store with its log once it holds 10,000 pending corrections.
    qint64 StoreBytes = 0;
};

/// (v) 10,000 corrections in one action, the recovery store left out, then recording them.
TOneActionFigures MeasureOneAction(TFMAJData& window)
{
    TOneActionFigures f;
    if (!window.Recovery()->Store())
        throw std::runtime_error("the window has no recovery store");
    for (int run = 0; run < Runs; ++run) {
        const std::vector<TChange> changes = PickChanges(*window.CDS, 2 * ApplyRounds + run);
        window.Recovery()->SetFollowing(false);
        f.Off.push_back(EditInOneAction(window, changes));
        window.CDS->CancelUpdates();
        window.Recovery()->SetFollowing(true);
        f.On.push_back(EditInOneAction(window, changes));
        f.StoreBytes = StoreBytes(window);
        if (int(window.Recovery()->Store()->Current().Wallets.size()) != ChangedWallets)
            throw std::runtime_error("the store does not hold every pending correction");
        window.CDS->CancelUpdates();
        // the pause after the action, as the window's own timer would
        window.Recovery()->Store()->Fold();
    }
    return f;
}

/// For a mode that measures one part alone: a window on a working copy of the benchmark's
/// database (forced writes off), every wallet loaded.
std::unique_ptr<TFMAJData> LoadedWindow(TApplication& application, Bench::TWorkspace& workspace, QString* file, QString* origin)
{
    *file = workspace.DemoDatabaseCopy(DemoDatabase::TSize::Benchmark, 1, origin);
    WithoutForcedWrites(*file);
    auto window = OpenWindow(application, *file);
    double after = 0;
    Select(*window, &after);
    return window;
}

/// (q) SQLite alone beside the store: the transactions of `ChangedWallets` typed cells written
/// directly, seconds for them all.
double BareSqliteCells(const QString& storeFolder)
{
    return Bench::RawSqliteCells(storeFolder, "normal", ChangedWallets) * ChangedWallets;
}

void BareSqliteRows(Bench::TTable& table, const std::vector<double>& bare, const std::vector<double>& apply)
{
    table.Row(QStringLiteral("(q) SQLite alone: %1 transactions of one wallet's row, the store's settings").arg(ChangedWallets),
              Bench::Seconds(Bench::Median(bare)), Bench::Runs(bare));
    table.Row(QStringLiteral("    q/e, what the recovery edit ratio cannot go under with a record a cell"),
              Bench::Number(Bench::MedianRatio(bare, apply), 3), QStringLiteral("reference, no target"));
}

/// `--recovery`: the recovery store's figures alone, on a window loaded once: typing 10,000
/// corrections beside their ApplyUpdates, and one action of 10,000 with the store on and off.
int RunRecoveryBenchmark(TApplication& application)
{
    Bench::TWorkspace workspace;
    QString origin, file;
    auto window = LoadedWindow(application, workspace, &file, &origin);
    std::vector<double> apply, edit, editRecording, folding;
    for (int round = 0; round < ApplyRounds; ++round) {
        TimedTyping(*window, PickChanges(*window->CDS, 2 * round + 1), edit, editRecording, folding);
        apply.push_back(TimedApply(*window, file));
    }
    const TOneActionFigures oneAction = MeasureOneAction(*window);
    const QString storeFolder = QFileInfo(window->Recovery()->Store()->Path()).absolutePath();
    window.reset();
    std::vector<double> bare;
    for (size_t i = 0; i < apply.size(); ++i)
        bare.push_back(BareSqliteCells(storeFolder));

    std::vector<double> editWithout;
    for (size_t i = 0; i < edit.size(); ++i)
        editWithout.push_back(edit[i] - editRecording[i]);
    const double editRatio = Bench::MedianRatio(editWithout, apply);
    const double recoveryEditRatio = Bench::MedianRatio(edit, apply);
    const double recoveryPasteRatio = Bench::MedianRatio(oneAction.On, oneAction.Off);
    Bench::TTable table(QStringLiteral("Wallets, the recovery store only: %1 wallets loaded; database %2").arg(Wallets).arg(origin));
    table.Row(QStringLiteral("(e) ApplyUpdates of %1 wallets").arg(ChangedWallets), Bench::Seconds(Bench::Median(apply)), Bench::Runs(apply));
    table.Row(QStringLiteral("(t) typing them (Edit/SetValue/Post, grid attached), recovery store on"), Bench::Seconds(Bench::Median(edit)), Bench::Runs(edit));
    table.Row(QStringLiteral("    of which recording in the store, one record a cell"), Bench::Seconds(Bench::Median(editRecording)), Bench::Runs(editRecording));
    table.Row(QStringLiteral("    edit ratio, store's share left out (t - its share)/e"), Bench::Number(editRatio, 3), QStringLiteral("target <= 0.25 (median of the pairs)"));
    table.Row(QStringLiteral("    recovery edit ratio t/e"), Bench::Number(recoveryEditRatio, 3), QStringLiteral("target <= 0.5 (median of the pairs)"));
    FoldRow(table, folding);
    table.Row(QStringLiteral("(v) %1 corrections in one action, store off").arg(ChangedWallets), Bench::Seconds(Bench::Median(oneAction.Off)), Bench::Runs(oneAction.Off));
    table.Row(QStringLiteral("    the same, store on (one record of them all)"), Bench::Seconds(Bench::Median(oneAction.On)), Bench::Runs(oneAction.On));
    table.Row(QStringLiteral("    recovery paste ratio on/off"), Bench::Number(recoveryPasteRatio, 2), QStringLiteral("target <= 2 (median of the pairs)"));
    table.Row(QStringLiteral("    store for %1 pending corrections (with its log)").arg(ChangedWallets), QString::number(oneAction.StoreBytes) + QStringLiteral(" bytes"));
    BareSqliteRows(table, bare, apply);
    table.Print();
    Bench::Figure("edit_ratio", editRatio, 3);
    Bench::Figure("recovery_edit_ratio", recoveryEditRatio, 3);
    Bench::Figure("recovery_paste_ratio", recoveryPasteRatio);
    Bench::Figure("recovery_store_bytes_10000_pending", double(oneAction.StoreBytes), 0);
    return 0;
}

constexpr int PayeColumn = 4;
constexpr int BulkWallets = 100000;

/// Calc's clipboard for a column of 10,000 amounts from `first` on: each PAYE one euro more
/// (five euros where it is null).
QString PasteText(TClientDataSet& cds, int first)
{
    const int paye = cds.FieldByName(QStringLiteral("PAYE")).Index();
    QString text;
    for (int r = first; r < first + ChangedWallets; ++r) {
        const QVariant value = cds.ValueAt(r, paye);
        text += TBcd(value.isValid() ? value.value<TBcd>().Units() + 100 : 500, 2).ToString(u',') + QStringLiteral("\r\n");
    }
    return text;
}

TGridActions& GridActions(TFMAJData& window)
{
    auto* actions = window.findChild<TGridActions*>();
    if (!actions)
        throw std::runtime_error("the window has no grid actions");
    return *actions;
}

/// The longest of the operator's single actions on the grid (everything but a paste and a
/// correction of the selection, which show the hourglass): each one's time on the event loop,
/// its repaint included, is how long the window does not answer.
struct TActionStall {
    QString Name;
    double Seconds = 0;
};

TActionStall LongestSingleAction(TFMAJData& window)
{
    TGridActions& actions = GridActions(window);
    TDBGrid* grid = window.DBGrid1;
    QAbstractItemModel* model = grid->model();
    const int row = model->rowCount() * 3 / 4;
    const auto cell = [&](int r) { return model->index(r, PayeColumn); };
    const auto select = [&](int top, int bottom) {
        grid->setCurrentIndex(cell(top));
        grid->selectionModel()->select(QItemSelection(cell(top), cell(bottom)), QItemSelectionModel::ClearAndSelect);
    };
    Dialogs::TScriptedAnswers saved = Dialogs::Scripted();
    Dialogs::Scripted().Active = true;
    Dialogs::Scripted().Answer = true;
    const auto restore = qScopeGuard([&] { Dialogs::Scripted() = saved; });
    grid->setFocus();
    grid->setCurrentIndex(cell(row));
    QCoreApplication::processEvents();

    const std::vector<std::pair<QString, std::function<void()>>> steps = {
        {QStringLiteral("type one amount"), [&] { model->setData(cell(row), QStringLiteral("12,34"), Qt::EditRole); }},
        {QStringLiteral("Ctrl+Z of it"), [&] { actions.ActionUndo->trigger(); }},
        {QStringLiteral("Ctrl+Y of it"), [&] { actions.ActionRedo->trigger(); }},
        {QStringLiteral("the next row"), [&] { grid->setCurrentIndex(cell(row + 1)); }},
        {QStringLiteral("Ctrl+C of one cell"), [&] { select(row, row); actions.ActionCopy->trigger(); }},
        {QStringLiteral("a row by its indicator"), [&] { grid->selectRow(row + 2); }},
        {QStringLiteral("Ctrl+A"), [&] { grid->selectAll(); }},
        {QStringLiteral("Ctrl+D over three rows"), [&] { select(row, row + 2); actions.ActionFillDown->trigger(); }},
        {QStringLiteral("Ctrl+' of the wallet above"), [&] { select(row + 3, row + 3); actions.ActionSameAsAbove->trigger(); }},
        {QStringLiteral("Ctrl+Suppr of one wallet"), [&] { select(row + 4, row + 4); actions.ActionDelete->trigger(); }},
        {QStringLiteral("Ctrl+Z of the deletion"), [&] { actions.ActionUndo->trigger(); }},
        {QStringLiteral("« Annuler la correction de ce porte-monnaie »"), [&] { grid->setCurrentIndex(cell(row)); window.ActionRevert->trigger(); }},
    };
    TActionStall longest;
    for (const auto& [name, step] : steps) {
        const Bench::TStopwatch watch;
        step();
        QCoreApplication::processEvents();
        if (const double seconds = watch.Seconds(); seconds > longest.Seconds)
            longest = {name, seconds};
    }
    if (window.CDS->ChangeCount() == 0)
        throw std::runtime_error("the single actions changed nothing");
    window.CDS->CancelUpdates();
    actions.Clear();
    QCoreApplication::processEvents();
    return longest;
}

int RunChild(TApplication& application, const QString& mode, const QString& prefix, const QString& file)
{
    Bench::TWorkspace workspace(prefix);
    auto window = OpenWindow(application, file);
    if (mode == QStringLiteral("load")) {
        window->ButtonSelectClick();
        CheckLoaded(*window);
        QCoreApplication::processEvents();
    } else if (mode == QStringLiteral("raw")) {
        std::int64_t rows = 0;
        RawFetch(file, Win1252::Encode(TFMAJData::BaseStatement() + TFMAJData::OrderClause()), &rows);
    } else if (mode == QStringLiteral("peer")) {
        std::int64_t rows = 0;
        QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("keep")); // the driver stays loaded, as in a program
        PeerLoad(file, TFMAJData::BaseStatement() + TFMAJData::OrderClause(), &rows);
        if (rows != Wallets)
            throw std::runtime_error("the peer did not load every wallet");
    } else if (mode != QStringLiteral("empty")) {
        throw std::runtime_error("unknown child mode");
    }
    std::printf("PEAK_RSS %lld\n", static_cast<long long>(Bench::PeakResidentBytes()));
    return 0;
}

// --- the view of the loaded wallets ------------------------------------------------------

struct TViewFigures {
    std::vector<double> Click, Sort, Find, FindLoop, Filter, FilterLoop;
    double SortRatio() const { return Bench::MedianRatio(Click, Sort); }
    double FindRatio() const { return Bench::MedianRatio(Find, FindLoop); }
    double FilterRatio() const { return Bench::MedianRatio(Filter, FilterLoop); }
};

constexpr int AnneeColumn = 8;

TViewFigures MeasureView(TFMAJData& window)
{
    TViewFigures f;
    TClientDataSet& cds = *window.CDS;
    const TRecordStore& store = cds.Store();
    TGridSort& sort = *window.GridView->Sort();
    const int paye = cds.FieldByName(QStringLiteral("PAYE")).Index();
    const int annee = cds.FieldByName(QStringLiteral("annee")).Index();
    const int nom = cds.FieldByName(QStringLiteral("NOM")).Index();
    const int prenom = cds.FieldByName(QStringLiteral("PRENOM")).Index();
    const int badge = cds.FieldByName(QStringLiteral("BADGE")).Index();

    // (v) a click on the title of PAYE until the grid is repainted, then std::stable_sort of
    // the same keys (nulls first) in the same order
    for (int run = 0; run < Runs; ++run) {
        sort.SortBy(PayeColumn, TGridSort::TDirection::None);
        QCoreApplication::processEvents();
        std::vector<std::pair<std::int64_t, std::uint32_t>> keys;
        keys.reserve(size_t(cds.RecordCount()));
        for (int r = 0; r < cds.RecordCount(); ++r) {
            const std::uint32_t row = cds.RowAt(r);
            keys.push_back({store.IsNull(row, paye) ? std::numeric_limits<std::int64_t>::min() : store.Int64(row, paye), row});
        }
        const Bench::TStopwatch click;
        sort.TitleClicked(PayeColumn);
        window.DBGrid1->viewport()->repaint();
        f.Click.push_back(click.Seconds());
        const Bench::TStopwatch plain;
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        f.Sort.push_back(plain.Seconds());
        for (int r : {0, cds.RecordCount() / 2, cds.RecordCount() - 1})
            if (cds.RowAt(r) != keys[size_t(r)].second)
                throw std::runtime_error("the click's order is not the stable order of PAYE");
    }
    sort.SortBy(PayeColumn, TGridSort::TDirection::None);

    // (f) « find next » of a name present once, on the last wallet, from the first one; then a
    // plain loop over the same texts folded beforehand
    const int last = cds.RecordCount() - 1;
    cds.SetRecNo(last + 1);
    // the window never writes a name: planted here by the benchmark alone
    TField& name = cds.FieldByName(QStringLiteral("NOM"));
    name.ReadOnly = false;
    cds.Edit();
    name.SetValue(QStringLiteral("ZÉBULON-UNIQUE"));
    cds.Post();
    name.ReadOnly = true;
    const QString needle = QStringLiteral("zebulon-unique");
    const std::string folded = TTextSearch::Fold(std::string_view(Win1252::Encode(needle).constData()));
    std::vector<std::string> texts;
    texts.reserve(size_t(cds.RecordCount()) * 3);
    for (int r = 0; r < cds.RecordCount(); ++r)
        for (const int field : {nom, prenom, badge})
            texts.push_back(TTextSearch::Fold(Win1252::Encode(cds.DisplayTextAt(r, field)).toStdString()));
    TFindBar& bar = *window.GridView->FindBar();
    bar.Open();
    bar.Edit()->setText(needle);
    for (int run = 0; run < Runs; ++run) {
        cds.SetRecNo(1);
        const Bench::TStopwatch find;
        bar.FindNext();
        f.Find.push_back(find.Seconds());
        if (cds.RecNo() != last + 1 || bar.Result() != QStringLiteral("1 sur 1"))
            throw std::runtime_error(qPrintable(QStringLiteral("find next stopped at %1 (%2)").arg(cds.RecNo()).arg(bar.Result())));
        const Bench::TStopwatch plain;
        int found = -1;
        for (size_t i = 3; i < texts.size() && found < 0; ++i)
            if (texts[i].find(folded) != std::string::npos)
                found = int(i / 3);
        f.FindLoop.push_back(plain.Seconds());
        if (found != last)
            throw std::runtime_error("the plain loop did not find the name");
    }
    bar.Close();
    cds.CancelUpdates();

    // (r) « Filtrer sur cette valeur » on annee, until the grid is repainted; then a plain loop
    // keeping the rows of that year
    for (int run = 0; run < Runs; ++run) {
        window.DBGrid1->setCurrentIndex(window.DBGrid1->model()->index(0, AnneeColumn));
        const std::int64_t year = store.Int64(cds.RowAt(0), annee);
        const Bench::TStopwatch filter;
        window.GridView->ActionFilterValue()->trigger();
        window.DBGrid1->viewport()->repaint();
        f.Filter.push_back(filter.Seconds());
        const int shown = cds.RecordCount();
        window.GridView->ActionRemoveFilter()->trigger();
        const Bench::TStopwatch plain;
        std::vector<std::uint32_t> kept;
        for (std::uint32_t row = 0; row < store.RowCount(); ++row)
            if (!store.IsNull(row, annee) && store.Int64(row, annee) == year)
                kept.push_back(row);
        f.FilterLoop.push_back(plain.Seconds());
        if (int(kept.size()) != shown)
            throw std::runtime_error("the filter and the plain loop disagree");
    }
    return f;
}

void ViewRows(Bench::TTable& table, const TViewFigures& f)
{
    table.Row(QStringLiteral("(v) title click on PAYE until the grid is repainted"), Bench::Seconds(Bench::Median(f.Click)), Bench::Runs(f.Click));
    table.Row(QStringLiteral("    std::stable_sort of the same keys"), Bench::Seconds(Bench::Median(f.Sort)), Bench::Runs(f.Sort));
    table.Row(QStringLiteral("    sort click ratio"), Bench::Number(f.SortRatio(), 2), QStringLiteral("target <= 1.5 (median of the pairs)"));
    table.Row(QStringLiteral("(f) find next: a name once, on the last wallet"), Bench::Seconds(Bench::Median(f.Find)), Bench::Runs(f.Find));
    table.Row(QStringLiteral("    plain loop over the same folded texts"), Bench::Seconds(Bench::Median(f.FindLoop)), Bench::Runs(f.FindLoop));
    table.Row(QStringLiteral("    find ratio"), Bench::Number(f.FindRatio(), 2), QStringLiteral("target <= 1.5 (median of the pairs)"));
    table.Row(QStringLiteral("(r) Filtrer sur cette valeur (annee) until repainted"), Bench::Seconds(Bench::Median(f.Filter)), Bench::Runs(f.Filter));
    table.Row(QStringLiteral("    plain loop testing the same column"), Bench::Seconds(Bench::Median(f.FilterLoop)), Bench::Runs(f.FilterLoop));
    table.Row(QStringLiteral("    filter value ratio"), Bench::Number(f.FilterRatio(), 2), QStringLiteral("target <= 2 (median of the pairs)"));
}

void ViewBenchFigures(const TViewFigures& f)
{
    Bench::Figure("sort_click_ratio", f.SortRatio());
    Bench::Figure("find_ratio", f.FindRatio());
    Bench::Figure("filter_value_ratio", f.FilterRatio());
}

/// Only the view's three figures, on a window loaded once.
struct TGridFigures {
    std::vector<double> Paste, Undo, PasteApply, Bulk;
};

/// (v) Ctrl+V of 10,000 amounts down PAYE, its undo (Ctrl+Z), then after a redo the
/// ApplyUpdates of the same corrections; (k) « Corriger la sélection » on 100,000 wallets
/// loaded again: the raw updates of (d) changed wallets behind the dataset's back, whose
/// corrections would be refused as conflicts. The window has just loaded every wallet.
TGridFigures MeasureGridActions(TFMAJData& window, const QString& file)
{
    TGridActions& actions = GridActions(window);
    TDBGrid* grid = window.DBGrid1;
    TGridFigures f;
    for (int round = 0; round < Runs; ++round) {
        const int first = Wallets / 2 + round * ChangedWallets;
        QGuiApplication::clipboard()->setText(PasteText(*window.CDS, first));
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(first, PayeColumn));
        QCoreApplication::processEvents();
        const Bench::TStopwatch pasting;
        actions.ActionPaste->trigger();
        f.Paste.push_back(pasting.Seconds());
        if (window.CDS->ChangeCount() != ChangedWallets)
            throw std::runtime_error(qPrintable(QStringLiteral("the paste changed %1 wallets").arg(window.CDS->ChangeCount())));
        QCoreApplication::processEvents();
        const Bench::TStopwatch undoing;
        actions.ActionUndo->trigger();
        f.Undo.push_back(undoing.Seconds());
        if (window.CDS->ChangeCount() != 0)
            throw std::runtime_error("the undo left corrections");
        actions.ActionRedo->trigger();
        QCoreApplication::processEvents();
        ScanWallets(file);
        const Bench::TStopwatch applying;
        if (window.CDS->ApplyUpdates(0) != ChangedWallets)
            throw std::runtime_error("ApplyUpdates did not write the pasted corrections");
        f.PasteApply.push_back(applying.Seconds());
        actions.Clear();

        const int top = Wallets / 5 + round * BulkWallets;
        std::vector<int> rows(BulkWallets);
        for (int i = 0; i < BulkWallets; ++i)
            rows[size_t(i)] = top + i;
        grid->setCurrentIndex(grid->model()->index(top, PayeColumn));
        grid->selectionModel()->select(QItemSelection(grid->model()->index(top, PayeColumn), grid->model()->index(top + BulkWallets - 1, PayeColumn)),
                                       QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        const Bench::TStopwatch correcting;
        actions.Correct(rows, PayeColumn, TBulkCorrectionDialog::TOperation::Add, QVariant::fromValue(TBcd(100, 2)));
        f.Bulk.push_back(correcting.Seconds());
        if (window.CDS->ChangeCount() != BulkWallets)
            throw std::runtime_error("the bulk correction did not change every selected wallet");
        actions.Undo();
        actions.Clear();
        QCoreApplication::processEvents();
    }

    return f;
}

void GridRows(Bench::TTable& table, const TGridFigures& f)
{
    table.Row(QStringLiteral("(v) Ctrl+V of %1 amounts down PAYE").arg(ChangedWallets), Bench::Seconds(Bench::Median(f.Paste)), Bench::Runs(f.Paste));
    table.Row(QStringLiteral("    Ctrl+Z of that paste"), Bench::Seconds(Bench::Median(f.Undo)), Bench::Runs(f.Undo));
    table.Row(QStringLiteral("    ApplyUpdates of the same corrections"), Bench::Seconds(Bench::Median(f.PasteApply)), Bench::Runs(f.PasteApply));
    table.Row(QStringLiteral("    paste ratio"), Bench::Number(Bench::MedianRatio(f.Paste, f.PasteApply), 3), QStringLiteral("target <= 0.25, ") + Bench::Pairs(f.Paste, f.PasteApply));
    table.Row(QStringLiteral("    undo ratio (undo / paste)"), Bench::Number(Bench::MedianRatio(f.Undo, f.Paste), 3), QStringLiteral("target <= 1, ") + Bench::Pairs(f.Undo, f.Paste));
    table.Row(QStringLiteral("(k) « Corriger la sélection » on %1 wallets").arg(BulkWallets), Bench::Seconds(Bench::Median(f.Bulk)), Bench::Runs(f.Bulk));
    table.Row(QStringLiteral("    bulk ratio (k / ApplyUpdates of %1)").arg(ChangedWallets), Bench::Number(Bench::Median(f.Bulk) / Bench::Median(f.PasteApply), 3), QStringLiteral("target <= 1"));
}

void GridBenchFigures(const TGridFigures& f)
{
    Bench::Figure("paste_ratio", Bench::MedianRatio(f.Paste, f.PasteApply), 3);
    Bench::Figure("undo_ratio", Bench::MedianRatio(f.Undo, f.Paste), 3);
    Bench::Figure("bulk_ratio", Bench::Median(f.Bulk) / Bench::Median(f.PasteApply), 3);
}

/// `--grid`: the paste, its undo and the correction of a selection alone.
int RunGridBenchmark(TApplication& application)
{
    Bench::TWorkspace workspace;
    QString origin, file;
    auto window = LoadedWindow(application, workspace, &file, &origin);
    const TGridFigures grid = MeasureGridActions(*window, file);
    Bench::TTable table(QStringLiteral("Wallets, the grid's actions only: %1 wallets loaded; database %2").arg(Wallets).arg(origin));
    GridRows(table, grid);
    table.Print();
    window.reset();
    GridBenchFigures(grid);
    return 0;
}

int RunViewBenchmark(TApplication& application)
{
    Bench::TWorkspace workspace;
    QString origin, file;
    auto window = LoadedWindow(application, workspace, &file, &origin);
    const TViewFigures view = MeasureView(*window);
    Bench::TTable table(QStringLiteral("Wallets, the view only: %1 wallets loaded; database %2").arg(Wallets).arg(origin));
    ViewRows(table, view);
    table.Print();
    window.reset();
    ViewBenchFigures(view);
    return 0;
}

int RunBenchmark(TApplication& application)
{
    Bench::TWorkspace workspace;
    QString origin;
    const QString file = workspace.DemoDatabaseCopy(DemoDatabase::TSize::Benchmark, 1, &origin);
    const QString prefix = workspace.Path() + QStringLiteral("/prefix");
    WithoutForcedWrites(file);

    // (c) first, in processes of their own, while this one holds no attachment
    const auto peak = [&](const char* mode) {
        return Bench::ReadValue(Bench::RunSelf({QStringLiteral("--child"), QLatin1String(mode), prefix, file}), QStringLiteral("PEAK_RSS"));
    };
    const std::int64_t peakEmpty = peak("empty");
    const std::int64_t peakRaw = peak("raw");
    const std::int64_t peakLoaded = peak("load");
    const std::int64_t peakPeer = peak("peer");
    const double bytesPerWallet = double(peakLoaded - peakEmpty) / Wallets;
    const double peerBytesPerWallet = double(peakPeer - peakEmpty) / Wallets;

    // (a), (b) and (p) in turn, after one untimed round of each
    const QString statement = TFMAJData::BaseStatement() + TFMAJData::OrderClause();
    const QByteArray sql = Win1252::Encode(statement);
    auto window = OpenWindow(application, file);
    std::int64_t rawRows = 0, peerRows = 0;
    double after = 0, stall = 0;
    RawFetch(file, sql, &rawRows);
    if (rawRows != Wallets)
        throw std::runtime_error(qPrintable(QStringLiteral("the statement returns %1 wallets, not %2").arg(rawRows).arg(Wallets)));
    Select(*window, &after);
    PeerLoad(file, statement, &peerRows);
    if (peerRows != Wallets)
        throw std::runtime_error(qPrintable(QStringLiteral("the peer loads %1 wallets, not %2").arg(peerRows).arg(Wallets)));
    std::vector<double> raw, select, events, stalls, peer;
    for (int run = 0; run < LoadRuns; ++run) {
        raw.push_back(RawFetch(file, sql, &rawRows));
        select.push_back(Select(*window, &after, &stall));
        events.push_back(after);
        stalls.push_back(stall);
        peer.push_back(PeerLoad(file, statement, &peerRows));
    }

    // (s) stops: while the engine sorts for the order clause (no row fetched yet, a tenth of a
    // second in) and while the rows come (a tenth of them fetched)
    std::vector<double> stopSorting, stopFetching;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer since;
        since.start();
        stopSorting.push_back(StoppedSelect(*window, [&] { return since.elapsed() >= 100 && window->RowsFetched() == 0; }));
        stopFetching.push_back(StoppedSelect(*window, [&] { return window->RowsFetched() >= Wallets / 10; }));
    }
    Select(*window, &after);

    const double storeBytes = double(window->CDS->Store().MemoryUsed());

    // (x) the export of every wallet, then the same bytes written by a plain loop
    std::vector<double> exportSeconds, plainWrite;
    const QString exported = workspace.Path() + QStringLiteral("/export.csv");
    Dialogs::Scripted().FileName = exported;
    for (int run = 0; run < Runs; ++run) {
        const Bench::TStopwatch watch;
        window->ExportClick();
        exportSeconds.push_back(watch.Seconds());
        QFile file(exported);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the export wrote no file");
        const QByteArray bytes = file.readAll();
        file.close();
        if (bytes.count('\n') != Wallets + 1)
            throw std::runtime_error("the export does not hold every wallet");
        // a line at a time, as a loop over the wallets writes them; the lines found beforehand
        std::vector<qsizetype> ends;
        for (qsizetype at = 0; at < bytes.size(); at = ends.back())
            ends.push_back(bytes.indexOf('\n', at) + 1);
        const Bench::TStopwatch plain;
        QFile copy(workspace.Path() + QStringLiteral("/plain.csv"));
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the plain copy");
        qsizetype start = 0;
        for (const qsizetype end : ends) {
            copy.write(bytes.constData() + start, end - start);
            start = end;
        }
        copy.close();
        plainWrite.push_back(plain.Seconds());
    }

    // (d) and (e) write two neighbouring sets of 10,000 wallets that nothing wrote before, so
    // that neither meets record versions that the other left. The corrections are typed first;
    // then each part comes after a read of the whole table, the raw loop first every other
    // round, so that both find the engine equally rested.
    std::vector<double> rawApply, apply, edit, editRecording, folding;
    const auto nulls = [](const std::vector<TChange>& changes) {
        return int(std::count_if(changes.begin(), changes.end(), [](const TChange& c) { return !c.Old; }));
    };
    int rawNulls = 0, applyNulls = 0;
    for (int round = 0; round < ApplyRounds; ++round) {
        const std::vector<TChange> rawChanges = PickChanges(*window->CDS, 2 * round);
        const std::vector<TChange> changes = PickChanges(*window->CDS, 2 * round + 1);
        rawNulls += nulls(rawChanges);
        applyNulls += nulls(changes);
        TimedTyping(*window, changes, edit, editRecording, folding);
        const auto timeRaw = [&] {
            ScanWallets(file);
            rawApply.push_back(RawUpdate(file, rawChanges));
        };
        const auto timeApply = [&] { apply.push_back(TimedApply(*window, file)); };
        if (round % 2 == 0) {
            timeRaw();
            timeApply();
        } else {
            timeApply();
            timeRaw();
        }
    }

    const TOneActionFigures oneAction = MeasureOneAction(*window);
    const std::vector<double>& oneActionOff = oneAction.Off;
    const std::vector<double>& oneActionOn = oneAction.On;
    const qint64 storeBytes10000 = oneAction.StoreBytes;
    std::vector<double> bare;
    for (size_t i = 0; i < apply.size(); ++i)
        bare.push_back(BareSqliteCells(QFileInfo(window->Recovery()->Store()->Path()).absolutePath()));
    // typing with the store left out: the same typing without its share
    std::vector<double> editWithout;
    for (size_t i = 0; i < edit.size(); ++i)
        editWithout.push_back(edit[i] - editRecording[i]);
    Select(*window, &after);
    const TGridFigures grid = MeasureGridActions(*window, file);

    const double loadRatio = Bench::MedianRatio(select, raw);
    const double stallRatio = Bench::MedianRatio(stalls, select);
    const double cancelRatio = std::max(Bench::Median(stopSorting), Bench::Median(stopFetching)) / Bench::Median(select);
    const double applyRatio = Bench::MedianRatio(apply, rawApply);
    const double editRatio = Bench::MedianRatio(editWithout, apply);
    const double recoveryEditRatio = Bench::MedianRatio(edit, apply);
    const double recoveryPasteRatio = Bench::MedianRatio(oneActionOn, oneActionOff);
    const double peerLoadRatio = Bench::MedianRatio(select, peer);
    const TActionStall longestAction = LongestSingleAction(*window);
    const TViewFigures view = MeasureView(*window);

    const double peerBytesRatio = bytesPerWallet / peerBytesPerWallet;
    const double exportRatio = Bench::MedianRatio(exportSeconds, plainWrite);
    Bench::TTable table(QStringLiteral("Wallets: %1 wallets, embedded engine, working copy without forced writes; database %2")
                            .arg(Wallets)
                            .arg(origin));
    table.Row(QStringLiteral("(a) raw fetch (attach to detach)"), Bench::Seconds(Bench::Median(raw)), Bench::Runs(raw));
    table.Row(QStringLiteral("(b) Sélectionner until the grid is reset"), Bench::Seconds(Bench::Median(select)), Bench::Runs(select));
    table.Row(QStringLiteral("    events after the click (layout, paint)"), Bench::Seconds(Bench::Median(events)), QStringLiteral("not counted"));
    table.Row(QStringLiteral("    load ratio b/a"), Bench::Number(loadRatio, 2),
              QStringLiteral("target <= 1.05, ") + Bench::Pairs(select, raw));
    table.Row(QStringLiteral("    longest wait of the event loop during (b)"), Bench::Seconds(Bench::Median(stalls)), Bench::Runs(stalls));
    table.Row(QStringLiteral("    stall ratio (that wait / b)"), Bench::Number(stallRatio, 3), QStringLiteral("target <= 0.02"));
    table.Row(QStringLiteral("(p) peer: QSqlQueryModel on QIBASE, fetched to the last row"), Bench::Seconds(Bench::Median(peer)), Bench::Runs(peer));
    table.Row(QStringLiteral("    peer load ratio b/p"), Bench::Number(peerLoadRatio, 2), QStringLiteral("target <= 0.5 (median of the pairs)"));
    table.Row(QStringLiteral("(s) stop while the engine sorts, until the grid is empty"), Bench::Seconds(Bench::Median(stopSorting)), Bench::Runs(stopSorting));
    table.Row(QStringLiteral("    stop while the rows come"), Bench::Seconds(Bench::Median(stopFetching)), Bench::Runs(stopFetching));
    table.Row(QStringLiteral("    cancel ratio (the longer / b)"), Bench::Number(cancelRatio, 3), QStringLiteral("target <= 0.05"));
    table.Row(QStringLiteral("(c) peak RSS, empty window"), Bench::Number(double(peakEmpty) / 1e6, 1) + QStringLiteral(" MB"));
    table.Row(QStringLiteral("    peak RSS, raw fetch (a) instead"), Bench::Number(double(peakRaw) / 1e6, 1) + QStringLiteral(" MB"),
              QStringLiteral("the engine's share: %1 bytes per wallet").arg(Bench::Number(double(peakRaw - peakEmpty) / Wallets, 1)));
    table.Row(QStringLiteral("    peak RSS, after Sélectionner"), Bench::Number(double(peakLoaded) / 1e6, 1) + QStringLiteral(" MB"));
    table.Row(QStringLiteral("    bytes per wallet"), Bench::Number(bytesPerWallet, 1), QStringLiteral("target <= 64"));
    table.Row(QStringLiteral("    of which the dataset's own store"), Bench::Number(storeBytes / Wallets, 1), QStringLiteral("bytes per wallet"));
    table.Row(QStringLiteral("    peak RSS, the peer (p) instead"), Bench::Number(double(peakPeer) / 1e6, 1) + QStringLiteral(" MB"),
              QStringLiteral("%1 bytes per wallet").arg(Bench::Number(peerBytesPerWallet, 1)));
    table.Row(QStringLiteral("    peer bytes ratio"), Bench::Number(peerBytesRatio, 2), QStringLiteral("target <= 0.25"));
    table.Row(QStringLiteral("(x) export of every wallet for a spreadsheet"), Bench::Seconds(Bench::Median(exportSeconds)), Bench::Runs(exportSeconds));
    table.Row(QStringLiteral("    the same bytes written by a plain QFile loop, a line a write"), Bench::Seconds(Bench::Median(plainWrite)), Bench::Runs(plainWrite));
    table.Row(QStringLiteral("    export ratio"), Bench::Number(exportRatio, 2), QStringLiteral("target <= 2 (median of the pairs)"));
    table.Row(QStringLiteral("(d) raw updates of %1 wallets").arg(ChangedWallets), Bench::Seconds(Bench::Median(rawApply)),
              Bench::Runs(rawApply) + QStringLiteral(", PAYE null in %1 per run").arg(rawNulls / std::max<int>(1, int(rawApply.size()))));
    table.Row(QStringLiteral("(e) ApplyUpdates of %1 other wallets").arg(ChangedWallets), Bench::Seconds(Bench::Median(apply)),
              Bench::Runs(apply) + QStringLiteral(", PAYE null in %1 per run").arg(applyNulls / std::max<int>(1, int(apply.size()))));
    table.Row(QStringLiteral("    apply ratio e/d"), Bench::Number(applyRatio, 2), QStringLiteral("target <= 1.20 (median of the pairs)"));
    table.Row(QStringLiteral("(t) typing them (Edit/SetValue/Post, grid attached), recovery store on"), Bench::Seconds(Bench::Median(edit)), Bench::Runs(edit));
    table.Row(QStringLiteral("    of which recording in the store, one record a cell"), Bench::Seconds(Bench::Median(editRecording)), Bench::Runs(editRecording));
    table.Row(QStringLiteral("    edit ratio, store's share left out (t - its share)/e"), Bench::Number(editRatio, 3), QStringLiteral("target <= 0.25 (median of the pairs)"));
    table.Row(QStringLiteral("    recovery edit ratio t/e"), Bench::Number(recoveryEditRatio, 3), QStringLiteral("target <= 0.5 (median of the pairs)"));
    FoldRow(table, folding);
    table.Row(QStringLiteral("(v) %1 corrections in one action, store off").arg(ChangedWallets), Bench::Seconds(Bench::Median(oneActionOff)), Bench::Runs(oneActionOff));
    table.Row(QStringLiteral("    the same, store on (one record of them all)"), Bench::Seconds(Bench::Median(oneActionOn)), Bench::Runs(oneActionOn));
    table.Row(QStringLiteral("    recovery paste ratio on/off"), Bench::Number(recoveryPasteRatio, 2), QStringLiteral("target <= 2 (median of the pairs)"));
    table.Row(QStringLiteral("    store for %1 pending corrections (with its log)").arg(ChangedWallets), QString::number(storeBytes10000) + QStringLiteral(" bytes"));
    BareSqliteRows(table, bare, apply);
    GridRows(table, grid);
    table.Row(QStringLiteral("(u) longest single action on the grid: ") + longestAction.Name, Bench::Seconds(longestAction.Seconds),
              QStringLiteral("target <= 0.100 s of the event loop"));
    ViewRows(table, view);
    window.reset();

    // (w) a remote site: through the server, directly and through a 20 ms round trip
    const std::optional<TWanFigures> wan = RemoteRows(application, workspace, file, table);
    table.Print();

    Bench::Figure("load_ratio", loadRatio);
    Bench::Figure("stall_ratio", stallRatio, 3);
    Bench::Figure("cancel_ratio", cancelRatio, 3);
    Bench::Figure("bytes_per_wallet", bytesPerWallet, 1);
    Bench::Figure("apply_ratio", applyRatio);
    Bench::Figure("edit_ratio", editRatio, 3);
    Bench::Figure("recovery_edit_ratio", recoveryEditRatio, 3);
    Bench::Figure("recovery_paste_ratio", recoveryPasteRatio);
    Bench::Figure("recovery_store_bytes_10000_pending", double(storeBytes10000), 0);
    Bench::Figure("peer_load_ratio", peerLoadRatio);
    Bench::Figure("peer_bytes_ratio", peerBytesRatio);
    Bench::Figure("export_ratio", exportRatio);
    RemoteFigures(wan);
    GridBenchFigures(grid);
    Bench::Figure("longest_action_ms", longestAction.Seconds * 1000, 1);
    ViewBenchFigures(view);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Bench::PrepareProcess();
    TApplication application(argc, argv);
    try {
        const QStringList args = application.arguments();
        if (args.size() == 5 && args[1] == QStringLiteral("--child"))
            return RunChild(application, args[2], args[3], args[4]);
        if (args.size() == 2 && args[1] == QStringLiteral("--remote"))
            return RunRemote(application);
        if (args.size() == 2 && args[1] == QStringLiteral("--view"))
            return RunViewBenchmark(application);
        if (args.size() == 2 && args[1] == QStringLiteral("--grid"))
            return RunGridBenchmark(application);
        if (args.size() == 2 && args[1] == QStringLiteral("--recovery"))
            return RunRecoveryBenchmark(application);
        return RunBenchmark(application);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_wallets: %s\n", e.what());
        return 1;
    }
}
