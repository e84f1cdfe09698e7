// The wallet window on 1,000,000 wallets (embedded engine): "Sélectionner" beside a fetch loop
// written directly on the Firebird client, the memory the loaded wallets take, and "Valider"
// of 10,000 corrections beside the same updates written directly on the client.
#include "BenchSupport.h"

#include "common/Globals.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/DBGrid.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/text/Win1252.h"
#include "platform/widgets/Application.h"

#include <QAbstractItemModel>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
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

/// "Sélectionner" with nothing loaded before: seconds until the click handler returns, the
/// grid's model reset with every wallet. `after` gets the seconds of the events that follow
/// (layout and first paint).
double Select(TFMAJData& window, double* after)
{
    window.CDS->Close();
    QCoreApplication::processEvents();
    const Bench::TStopwatch watch;
    window.ButtonSelectClick();
    const double seconds = watch.Seconds();
    CheckLoaded(window);
    const Bench::TStopwatch events;
    QCoreApplication::processEvents();
    *after = events.Seconds();
    return seconds;
}

/// 10,000 wallets spread over the grid, starting at `offset`, with PAYE one euro more (five
/// euros where it is null).
std::vector<TChange> PickChanges(TClientDataSet& cds, int offset)
{
    const int id = cds.FieldByName(QStringLiteral("ID")).Index();
    const TField& paye = cds.FieldByName(QStringLiteral("PAYE"));
    const int step = cds.RecordCount() / ChangedWallets;
    std::vector<TChange> changes;
    for (int i = 0; i < ChangedWallets; ++i) {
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
    } else if (mode != QStringLiteral("empty")) {
        throw std::runtime_error("unknown child mode");
    }
    std::printf("PEAK_RSS %lld\n", static_cast<long long>(Bench::PeakResidentBytes()));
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
    const double bytesPerWallet = double(peakLoaded - peakEmpty) / Wallets;

    // (a) and (b) in turn, after one untimed round of each
    const QByteArray sql = Win1252::Encode(TFMAJData::BaseStatement() + TFMAJData::OrderClause());
    auto window = OpenWindow(application, file);
    std::int64_t rawRows = 0;
    double after = 0;
    RawFetch(file, sql, &rawRows);
    if (rawRows != Wallets)
        throw std::runtime_error(qPrintable(QStringLiteral("the statement returns %1 wallets, not %2").arg(rawRows).arg(Wallets)));
    Select(*window, &after);
    std::vector<double> raw, select, events;
    for (int run = 0; run < Runs; ++run) {
        raw.push_back(RawFetch(file, sql, &rawRows));
        select.push_back(Select(*window, &after));
        events.push_back(after);
    }

    const double storeBytes = double(window->CDS->Store().MemoryUsed());

    // (d) and (e) write two neighbouring sets of 10,000 wallets that nothing wrote before, so
    // that neither meets record versions that the other left. The corrections are typed first;
    // then each part comes after a read of the whole table, the raw loop first every other
    // round, so that both find the engine equally rested.
    std::vector<double> rawApply, apply, edit;
    const auto nulls = [](const std::vector<TChange>& changes) {
        return int(std::count_if(changes.begin(), changes.end(), [](const TChange& c) { return !c.Old; }));
    };
    int rawNulls = 0, applyNulls = 0;
    for (int round = 0; round < ApplyRounds; ++round) {
        const std::vector<TChange> rawChanges = PickChanges(*window->CDS, 2 * round);
        const std::vector<TChange> changes = PickChanges(*window->CDS, 2 * round + 1);
        rawNulls += nulls(rawChanges);
        applyNulls += nulls(changes);
        const Bench::TStopwatch editing;
        EditThroughDataSet(*window, changes);
        edit.push_back(editing.Seconds());
        const auto timeRaw = [&] {
            ScanWallets(file);
            rawApply.push_back(RawUpdate(file, rawChanges));
        };
        const auto timeApply = [&] {
            ScanWallets(file);
            const Bench::TStopwatch watch;
            const int written = window->CDS->ApplyUpdates(0);
            apply.push_back(watch.Seconds());
            if (written != ChangedWallets || window->CDS->ChangeCount() != 0)
                throw std::runtime_error("ApplyUpdates did not write every change");
        };
        if (round % 2 == 0) {
            timeRaw();
            timeApply();
        } else {
            timeApply();
            timeRaw();
        }
    }

    const double loadRatio = Bench::MedianRatio(select, raw);
    const double applyRatio = Bench::MedianRatio(apply, rawApply);
    Bench::TTable table(QStringLiteral("Wallets: %1 wallets, embedded engine, working copy without forced writes; database %2")
                            .arg(Wallets)
                            .arg(origin));
    table.Row(QStringLiteral("(a) raw fetch (attach to detach)"), Bench::Seconds(Bench::Median(raw)), Bench::Runs(raw));
    table.Row(QStringLiteral("(b) Sélectionner until the grid is reset"), Bench::Seconds(Bench::Median(select)), Bench::Runs(select));
    table.Row(QStringLiteral("    events after the click (layout, paint)"), Bench::Seconds(Bench::Median(events)), QStringLiteral("not counted"));
    table.Row(QStringLiteral("    load ratio b/a"), Bench::Number(loadRatio, 2), QStringLiteral("target <= 1.30 (median of the pairs)"));
    table.Row(QStringLiteral("(c) peak RSS, empty window"), Bench::Number(double(peakEmpty) / 1e6, 1) + QStringLiteral(" MB"));
    table.Row(QStringLiteral("    peak RSS, raw fetch (a) instead"), Bench::Number(double(peakRaw) / 1e6, 1) + QStringLiteral(" MB"),
              QStringLiteral("the engine's share: %1 bytes per wallet").arg(Bench::Number(double(peakRaw - peakEmpty) / Wallets, 1)));
    table.Row(QStringLiteral("    peak RSS, after Sélectionner"), Bench::Number(double(peakLoaded) / 1e6, 1) + QStringLiteral(" MB"));
    table.Row(QStringLiteral("    bytes per wallet"), Bench::Number(bytesPerWallet, 1), QStringLiteral("target <= 128"));
    table.Row(QStringLiteral("    of which the dataset's own store"), Bench::Number(storeBytes / Wallets, 1), QStringLiteral("bytes per wallet"));
    table.Row(QStringLiteral("(d) raw updates of %1 wallets").arg(ChangedWallets), Bench::Seconds(Bench::Median(rawApply)),
              Bench::Runs(rawApply) + QStringLiteral(", PAYE null in %1 per run").arg(rawNulls / std::max<int>(1, int(rawApply.size()))));
    table.Row(QStringLiteral("(e) ApplyUpdates of %1 other wallets").arg(ChangedWallets), Bench::Seconds(Bench::Median(apply)),
              Bench::Runs(apply) + QStringLiteral(", PAYE null in %1 per run").arg(applyNulls / std::max<int>(1, int(apply.size()))));
    table.Row(QStringLiteral("    editing them (Edit/SetValue/Post)"), Bench::Seconds(Bench::Median(edit)), QStringLiteral("not counted"));
    table.Row(QStringLiteral("    apply ratio e/d"), Bench::Number(applyRatio, 2), QStringLiteral("target <= 1.20 (median of the pairs)"));
    table.Print();

    window.reset();
    Bench::Figure("load_ratio", loadRatio);
    Bench::Figure("bytes_per_wallet", bytesPerWallet, 1);
    Bench::Figure("apply_ratio", applyRatio);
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
        return RunBenchmark(application);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_wallets: %s\n", e.what());
        return 1;
    }
}
