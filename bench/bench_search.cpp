// The individual search dialog on 100,000 individuals (embedded engine): opening it beside a
// fetch loop of its five statements written directly on the Firebird client, a change of a
// combo box beside a loop testing the same condition on the same rows, and a click on a column
// title beside std::stable_sort of the same keys in the same order.
#include "BenchSupport.h"

#include "common/Globals.h"
#include "data/QRVClientDataSet.h"
#include "data/UDBExpressConnection.h"
#include "filters/QRVComboBox.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/DBGrid.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/TextCollation.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"
#include "platform/text/Win1252.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Hourglass.h"
#include "selection/SearchIndivGridUnit.h"

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <firebird/Interface.h>
#include <ibase.h>
#include <memory>
#include <stdexcept>
#include <string_view>

using namespace Firebird;

namespace {

// Row count that every check holds the loaded data to: the raw fetch, the dataset and the grid's
// model must each report exactly this many individuals, or the run stops.
constexpr int Individuals = 100000;
// Timed rounds per part: 5 open pairs, 10 combo changes (Runs * 2) and 5 passes over the six title
// clicks, so 30 sort pairs.
constexpr int Runs = 5;

// --- the same fetch directly on the client ----------------------------------------------

template <typename F>
void Raw(F&& call)
{
    // Turns the FbException that ThrowStatusWrapper raises on a failed client call into the error
    // FirebirdClient::ToError builds from its status, so callers catch one kind of error.
    try {
        call();
    } catch (const FbException& e) {
        throw FirebirdClient::ToError(e.getStatus());
    }
}

/// One statement as the dialog's connection runs it: attach as the application's account,
/// read-only read-committed transaction, prepare, fetch every row into the statement's own
/// message, commit, detach. Returns the rows.
std::int64_t RawFetch(const QString& file, const QByteArray& sql)
{
    IMaster* master = FirebirdClient::Master();
    ThrowStatusWrapper status(master->getStatus());
    std::int64_t rows = 0;
    Raw([&] {
        IProvider* provider = master->getDispatcher();
        IUtil* util = master->getUtilInterface();
        // The attachment parameters mirror the dialog's connection: the "client" account, WIN1252
        // text and SQL dialect 3, so both sides attach alike.
        IXpbBuilder* dpb = util->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "client");
        dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
        dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
        const QByteArray path = QFile::encodeName(file);
        IAttachment* attachment = provider->attachDatabase(&status, path.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        dpb->dispose();
        IXpbBuilder* tpb = util->getXpbBuilder(&status, IXpbBuilder::TPB, nullptr, 0);
        // Read committed with record versions, waiting on locks, read-only: the transaction the
        // dialog's reads run in.
        tpb->insertTag(&status, isc_tpb_read_committed);
        tpb->insertTag(&status, isc_tpb_rec_version);
        tpb->insertTag(&status, isc_tpb_wait);
        tpb->insertTag(&status, isc_tpb_read);
        ITransaction* transaction = attachment->startTransaction(&status, tpb->getBufferLength(&status), tpb->getBuffer(&status));
        tpb->dispose();
        // Dialect 3 again, and PREPARE_PREFETCH_METADATA so the output metadata comes back with
        // the prepare instead of in a later round trip.
        IStatement* statement = attachment->prepare(&status, transaction, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = statement->getOutputMetadata(&status);
        // One buffer the size of the output message; each fetch overwrites it, and the rows are
        // only counted, never kept.
        std::vector<unsigned char> buffer(meta->getMessageLength(&status));
        IResultSet* cursor = statement->openCursor(&status, transaction, nullptr, nullptr, meta, 0);
        // fetchNext returns RESULT_OK for each row and something else at the end of the cursor,
        // which ends the loop.
        while (cursor->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK)
            ++rows;
        cursor->close(&status);
        meta->release();
        statement->free(&status);
        transaction->commit(&status);
        attachment->detach(&status);
        provider->release();
    });
    status.dispose();
    return rows;
}

// Times the dialog's five statements, attach to detach each: the four lookup lists first, then the
// individuals, whose row count alone is handed back for the caller's check.
double RawOpen(const QString& file, std::int64_t* individuals)
{
    const Bench::TStopwatch watch;
    for (const QString& sql : {TFormSearchIndivGrid::DivisionSQL(), TFormSearchIndivGrid::RegimeSQL(),
                               TFormSearchIndivGrid::EtablissementSQL(), TFormSearchIndivGrid::StatutSQL()})
        RawFetch(file, Win1252::Encode(sql));
    *individuals = RawFetch(file, Win1252::Encode(TFormSearchIndivGrid::IndividuSQL()));
    return watch.Seconds();
}

// --- the dialog ------------------------------------------------------------------------

/// The dialog built and shown as SearchIndividual does before its modal run: the creation
/// handler and the show handler. `after` gets the seconds of the events that follow.
std::unique_ptr<TFormSearchIndivGrid> OpenDialog(double* seconds, double* after)
{
    // The stopwatch starts before construction, so `seconds` covers the creation handler and the
    // show handler together.
    const Bench::TStopwatch watch;
    std::unique_ptr<TFormSearchIndivGrid> dialog;
    {
        // The busy cursor lives only for the construction; it is restored before show() runs.
        TBusyCursor busy;
        dialog = std::make_unique<TFormSearchIndivGrid>();
    }
    dialog->show();
    *seconds = watch.Seconds();
    const Bench::TStopwatch events;
    // Pending layout and paint events run here and are timed apart into `after`, so they never
    // enter the open figure.
    QCoreApplication::processEvents();
    *after = events.Seconds();
    // Both the dataset and the grid's model must hold every individual, or the timing would
    // compare unequal work.
    if (dialog->IndividuList()->RecordCount() != Individuals || dialog->DBGrid1->model()->rowCount() != Individuals)
        throw std::runtime_error("the dialog does not list every individual");
    return dialog;
}

/// The rows that pass "division=d and regime=r", in the dataset's current order, found by a
/// plain loop over the same values copied out of the dataset beforehand.
struct TFilterRow {
    // A null value is stored as 0 with its flag set, so the flag, not the value, decides whether a
    // row can match.
    std::int32_t Division, Regime;
    bool DivisionNull, RegimeNull;
};

double BaselineFilter(const std::vector<TFilterRow>& rows, int division, int regime, std::size_t* passed)
{
    const Bench::TStopwatch watch;
    std::vector<std::uint32_t> kept;
    // Reserved to the full row count so that no push_back reallocates inside the timed loop.
    kept.reserve(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        const TFilterRow& row = rows[i];
        // Null is tested before the value: a row with a null division and Division 0 is rejected
        // even when `division` is 0.
        if (!row.DivisionNull && row.Division == division && !row.RegimeNull && row.Regime == regime)
            kept.push_back(i);
    }
    const double seconds = watch.Seconds();
    *passed = kept.size();
    return seconds;
}

/// The keys of `field` in the dataset's current order, sorted the way a title click sorts
/// them.
double BaselineSort(const TClientDataSet& list, int field, bool descending, bool byteOrder)
{
    // The keys are read in the dataset's current order before the stopwatch starts, so only the
    // sort is timed; a null becomes an empty view.
    std::vector<std::string_view> keys;
    keys.reserve(size_t(list.RecordCount()));
    for (int r = 0; r < list.RecordCount(); ++r)
        keys.push_back(list.Store().IsNull(list.RowAt(r), field) ? std::string_view() : list.Store().Text(list.RowAt(r), field));
    const Bench::TStopwatch watch;
    // The byte-order sort is ascending whatever `descending` says; it is reported but enters no
    // ratio.
    if (byteOrder)
        std::stable_sort(keys.begin(), keys.end());
    else
        std::stable_sort(keys.begin(), keys.end(), [descending](std::string_view a, std::string_view b) {
            // stable_sort keeps equal keys in the order they had, as the dataset's order was
            // before the click; `descending` only flips the comparison's sign.
            const int c = TextCollation::Compare(a, b, false);
            return descending ? c > 0 : c < 0;
        });
    return watch.Seconds();
}

QString Milliseconds(double seconds)
{
    return Bench::Number(seconds * 1000, 3) + QStringLiteral(" ms");
}

QString MillisecondRuns(const std::vector<double>& seconds)
{
    QStringList texts;
    for (double s : seconds)
        texts.append(Bench::Number(s * 1000, 3));
    return QStringLiteral("runs (ms): ") + texts.join(u' ');
}

/// What a click on a title does: the header reports the section clicked.
void ClickTitle(TDBGrid* grid, int column)
{
    // Emitting the header's signal runs the grid's connected handler before returning, so the
    // caller's stopwatch covers the sort without any mouse event.
    emit grid->horizontalHeader()->sectionClicked(column);
}

void PressDelete(QWidget* widget)
{
    // Press and release are both delivered synchronously by sendEvent, as a real keystroke would
    // arrive.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

int RunBenchmark(TApplication& application)
{
    Bench::TWorkspace workspace;
    QString origin;
    const QString file = workspace.DemoDatabaseCopy(DemoDatabase::TSize::Individuals, 7, &origin);

    // The connection module is parented to the application and made the shared connection, so the
    // dialog built later reads through it.
    auto* module = new TDBExpressConnection(&application);
    SharedSQLConnection = module->Database;
    // The same database file and account as RawFetch uses, so the raw side and the dialog read the
    // same data the same way.
    module->Database->SetParamValue(QStringLiteral("Database"), file);
    module->Database->SetParamValue(QStringLiteral("User_Name"), QStringLiteral("client"));

    // (a) and (b) in turn, after one untimed round of each
    std::int64_t rawRows = 0;
    double seconds = 0, after = 0;
    // One untimed round of each side first, so neither timed run pays for the first attach or cold
    // caches alone.
    RawOpen(file, &rawRows);
    if (rawRows != Individuals)
        throw std::runtime_error("the statement does not return every individual");
    OpenDialog(&seconds, &after).reset();
    std::vector<double> raw, open, events;
    // Each run times the raw fetch and then the dialog, giving pairs that are compared run by run.
    for (int run = 0; run < Runs; ++run) {
        raw.push_back(RawOpen(file, &rawRows));
        OpenDialog(&seconds, &after).reset();
        open.push_back(seconds);
        events.push_back(after);
    }

    auto dialog = OpenDialog(&seconds, &after);
    TQRVClientDataSet* list = dialog->IndividuList();

    // (c) the division box changed while the regime box says "Externe" (identifier 2)
    dialog->regimeCombo->setCurrentIndex(dialog->regimeCombo->findText(QStringLiteral("Externe")));
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
    // emitted by hand to run the dialog's handler.
    emit dialog->regimeCombo->activated(dialog->regimeCombo->currentIndex());
    std::vector<TFilterRow> filterRows;
    {
        // The filter is lifted so RecordCount and RowAt cover every row while the values are
        // copied, then restored.
        list->SetFiltered(false);
        const int division = list->FieldByName(QStringLiteral("division")).Index();
        const int regime = list->FieldByName(QStringLiteral("regime")).Index();
        for (int r = 0; r < list->RecordCount(); ++r) {
            const std::uint32_t row = list->RowAt(r);
            const TRecordStore& s = list->Store();
            filterRows.push_back({s.IsNull(row, division) ? 0 : s.Int32(row, division), s.IsNull(row, regime) ? 0 : s.Int32(row, regime),
                                  s.IsNull(row, division), s.IsNull(row, regime)});
        }
        list->SetFiltered(true);
    }
    std::vector<double> baseFilter, filter;
    std::size_t passed = 0;
    for (int run = 0; run < Runs * 2; ++run) {
        // 6ème B, 5ème A, ... one entry further down each time, as the operator's arrow key
        TQRVDatasetComboBox* box = dialog->divisionCombo;
        // Cycles through the entries from index 3 on: with 10 entries, runs 0 to 9 pick 3, 4, ...,
        // 9, then 3, 4, 5.
        const int index = 3 + run % (box->count() - 3);
        const int division = box->ItemsIDs()[index].toInt();
        // The baseline runs first and records how many rows pass; the combo's result is checked
        // against that count.
        baseFilter.push_back(BaselineFilter(filterRows, division, 2, &passed));
        const Bench::TStopwatch watch;
        box->setCurrentIndex(index);
        emit box->activated(index);
        filter.push_back(watch.Seconds());
        // The filter must keep exactly the baseline's rows and read "division=<id> and regime=2",
        // or the timing compared different work.
        if (size_t(list->RecordCount()) != passed || dialog->FilterText() != QStringLiteral("division=%1 and regime=2").arg(division))
            throw std::runtime_error("the combo box filter did not keep the expected rows");
    }
    // Delete in each box must clear its condition; with both cleared the dataset must be
    // unfiltered with every individual back.
    PressDelete(dialog->divisionCombo);
    PressDelete(dialog->regimeCombo);
    if (list->Filtered() || list->RecordCount() != Individuals)
        throw std::runtime_error("Delete did not give every individual back");

    // (d) title clicks: Nom, Nom again, Prenom, and so on; each beside the same keys sorted
    // from the order the grid showed before the click
    struct TClick {
        int Column;
        const char* Field;
    };
    // NOM twice in a row makes the second click act on the column already sorted, so reversing an
    // order is timed too.
    const TClick clicks[] = {{1, "NOM"}, {1, "NOM"}, {2, "PRENOM"}, {1, "NOM"}, {2, "PRENOM"}, {2, "PRENOM"}};
    std::vector<double> baseSort, byteSort, sort;
    for (int run = 0; run < Runs; ++run) {
        for (const TClick& click : clicks) {
            const int field = list->FieldByName(QLatin1String(click.Field)).Index();
            // The expected direction: if the current index is this field's, the click reverses it;
            // otherwise it sorts ascending. The first NOM click gives ascending; the next NOM
            // click, on an ascending NOM index, gives descending.
            bool descending = false;
            for (const TIndexDef& index : list->LiveIndexes())
                if (index.Name == list->IndexName() && index.Name == QLatin1String(click.Field))
                    descending = !index.Options.testFlag(TIndexOption::ixDescending);
            // Both baselines sort the keys in the order the grid shows before this click, the same
            // input the click starts from.
            baseSort.push_back(BaselineSort(*list, field, descending, false));
            byteSort.push_back(BaselineSort(*list, field, descending, true));
            const Bench::TStopwatch watch;
            ClickTitle(dialog->DBGrid1, click.Column);
            sort.push_back(watch.Seconds());
            // The click must leave the dataset indexed on the clicked field.
            if (list->IndexName() != QLatin1String(click.Field))
                throw std::runtime_error("the title click did not sort the list");
        }
    }
    // The dialog is destroyed before the report is built.
    dialog.reset();

    // Each ratio divides the dialog's times by its baseline's, pair by pair, as the rows' "median
    // of the pairs" says.
    const double openRatio = Bench::MedianRatio(open, raw);
    const double filterRatio = Bench::MedianRatio(filter, baseFilter);
    const double sortRatio = Bench::MedianRatio(sort, baseSort);
    Bench::TTable table(QStringLiteral("Individual search: %1 individuals, embedded engine (%2)")
                            .arg(Individuals)
                            .arg(origin));
    table.Row(QStringLiteral("(a) raw fetch of the five statements"), Bench::Seconds(Bench::Median(raw)), Bench::Runs(raw));
    table.Row(QStringLiteral("(b) dialog created and shown"), Bench::Seconds(Bench::Median(open)), Bench::Runs(open));
    table.Row(QStringLiteral("    events after showing (layout, paint)"), Bench::Seconds(Bench::Median(events)), QStringLiteral("not counted"));
    table.Row(QStringLiteral("    open ratio b/a"), Bench::Number(openRatio, 2), QStringLiteral("target <= 1.50 (median of the pairs)"));
    table.Row(QStringLiteral("(c) loop testing division and regime"), Milliseconds(Bench::Median(baseFilter)), MillisecondRuns(baseFilter));
    table.Row(QStringLiteral("(d) division box changed"), Milliseconds(Bench::Median(filter)), MillisecondRuns(filter));
    table.Row(QStringLiteral("    filter ratio d/c"), Bench::Number(filterRatio, 2), QStringLiteral("target <= 3.00 (median of the pairs)"));
    table.Row(QStringLiteral("(e) std::stable_sort of the keys"), Bench::Seconds(Bench::Median(baseSort)), QStringLiteral("in the dataset's collation"));
    table.Row(QStringLiteral("    the same in byte order"), Bench::Seconds(Bench::Median(byteSort)), QStringLiteral("not counted"));
    table.Row(QStringLiteral("(f) title click"), Bench::Seconds(Bench::Median(sort)), Bench::Runs(sort));
    table.Row(QStringLiteral("    sort ratio f/e"), Bench::Number(sortRatio, 2), QStringLiteral("target <= 2.00 (median of the pairs)"));
    table.Print();

    // Named figures printed after the table, one per ratio.
    Bench::Figure("filter_ratio", filterRatio);
    Bench::Figure("sort_ratio", sortRatio);
    Bench::Figure("search_open_ratio", openRatio);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Process preparation comes before the application object is built.
    Bench::PrepareProcess();
    TApplication application(argc, argv);
    try {
        return RunBenchmark(application);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_search: %s\n", e.what());
        return 1;
    }
}
