// The recovery store of pending corrections: what recording one action costs when the window
// records after each typed cell (10,000 single-cell actions), after a paste or a bulk
// correction (one action of 10,000 wallets, one of 100,000), reading 10,000 back at start, and
// the store's size for 10,000 pending corrections. The store lives on the data disk, as in the
// user's home (not in memory): TMPDIR, or TERVANE_BENCH_DISK. Beside it, the same transaction
// written directly on SQLite with synchronous=NORMAL (the store's setting) and FULL (a sync of
// the disk at every record), the cost of the setting the store does without.
#include "BenchSupport.h"

#include "data/RecoveryStore.h"
#include "platform/paths/WindowsPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// Per run: 10,000 single-cell records, bulk actions of 10,000 and 100,000 wallets, then 1,000 raw
// SQLite transactions per setting once after the runs; each table value is the median over the 3
// runs.
constexpr int Cells = 10000;
constexpr int Bulk = 10000;
constexpr int LargeBulk = 100000;
constexpr int SyncedCells = 1000;
constexpr int Runs = 3;

// Deterministic in `id` and `paye`: Corrected differs from Loaded only in the second amount, by
// 1250 with the same second TBcd argument.
TRecoveredWallet Wallet(qint32 id, std::int64_t paye)
{
    TRecoveredWallet w;
    w.Id = id;
    w.Loaded = {TBcd(1520 + id % 700, 2), TBcd(paye, 2), TBcd(4310, 2)};
    w.Corrected = {TBcd(1520 + id % 700, 2), TBcd(paye + 1250, 2), TBcd(4310, 2)};
    w.Nom = QStringLiteral("NOM-%1-DE-FAMILLE").arg(id);
    w.Prenom = QStringLiteral("Prénom%1").arg(id % 97);
    w.Badge = QString::number(4000000 + id);
    w.Service = QStringLiteral("Restauration scolaire");
    w.SousService = QStringLiteral("Demi-pension");
    w.Annee = 2026;
    w.Trimestre = 1 + id % 3;
    return w;
}

// Identifiers run from 100000, like the single-cell loop, and each wallet's `paye` is the base
// plus its index, so two calls with different bases correct the same wallets to different amounts.
std::vector<TRecoveredWallet> Wallets(int count, std::int64_t paye)
{
    std::vector<TRecoveredWallet> wallets;
    wallets.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        wallets.push_back(Wallet(100000 + i, paye + i));
    return wallets;
}

// QFileInfo reports 0 for a missing file, so a store with no -wal or -actions file is measured by
// what exists; the -shm file is not counted.
qint64 FileBytes(const QString& path)
{
    qint64 bytes = 0;
    for (const char* suffix : {"", "-wal", "-actions"})
        bytes += QFileInfo(path + QLatin1String(suffix)).size();
    return bytes;
}

// Each run starts without any store file; removing a file that is not there is ignored.
void RemoveStore(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-actions"})
        QFile::remove(path + QLatin1String(suffix));
}

// Index size × p, capped at the last element: 10,000 values at 0.99 give index 9,900 of the sorted
// copy.
double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * p))];
}

} // namespace

int main(int argc, char** argv)
{
    Bench::PrepareProcess();
    QCoreApplication app(argc, argv);
    // The store is placed on this folder, not in the workspace.
    const QString parent = qEnvironmentVariable("TERVANE_BENCH_DISK", QDir::tempPath());
    QTemporaryDir disk(parent + QStringLiteral("/tervane-bench-recovery-XXXXXX"));
    if (!disk.isValid()) {
        std::fprintf(stderr, "no folder in %s\n", qPrintable(parent));
        return 1;
    }
    // The prefix is set before the store's file name is asked for and before any store is opened.
    WindowsPaths::SetPrefix(disk.path());
    const TRecoveryOwner owner{QStringLiteral("serveur/3050:/srv/tervane/data.gdb"), QStringLiteral("client"), QStringLiteral("bench")};
    const QString path = TRecoveryStore::FileFor(owner);
    const QString statement = QStringLiteral(" select pm.id, i.nom ... where PAYE>0 order by nom, prenom ");

    std::vector<double> cellsTotal, cellMedian, cellP99, cellMax, fold, bulk, bulkAgain, large, read;
    qint64 openBytes = 0, closedBytes = 0;
    for (int run = 0; run < Runs; ++run) {
        RemoveStore(path);
        {
            TRecoveryStore store(owner);
            store.SetSelection(statement);
            // the operator types one cell after another: one action, one record each
            std::vector<double> each;
            each.reserve(Cells);
            const Bench::TStopwatch all;
            for (int i = 0; i < Cells; ++i) {
                const TRecoveredWallet w = Wallet(100000 + i, 1000 + i);
                const Bench::TStopwatch one;
                // A span of one wallet is one action, and only the Record call lies inside the
                // stopwatch.
                if (!store.Record(std::span(&w, 1)))
                    throw std::runtime_error("record failed");
                each.push_back(one.Seconds());
            }
            cellsTotal.push_back(all.Seconds());
            cellMedian.push_back(Bench::Median(each));
            // The 99th percentile and the slowest record show stalls that the median hides.
            cellP99.push_back(Percentile(each, 0.99));
            cellMax.push_back(*std::max_element(each.begin(), each.end()));

            // the pause after them: the action log goes into the database
            const Bench::TStopwatch folding;
            if (!store.Fold())
                throw std::runtime_error("fold failed");
            fold.push_back(folding.Seconds());

            // a paste or a bulk correction of 10,000 wallets: one action
            store.Clear();
            // After Clear, one action of 10,000 wallets, then the same identifiers with other
            // amounts, each timed alone.
            std::vector<TRecoveredWallet> wallets = Wallets(Bulk, 500);
            Bench::TStopwatch watch;
            store.Record(wallets);
            bulk.push_back(watch.Seconds());
            // Measured while the store is still open, after the first bulk action; like
            // closedBytes, only the last run's value is kept.
            openBytes = FileBytes(path);
            wallets = Wallets(Bulk, 900);
            watch = Bench::TStopwatch();
            store.Record(wallets);
            bulkAgain.push_back(watch.Seconds());
        }
        // The store's scope has ended here, so this is the size once it is closed.
        closedBytes = FileBytes(path);
        {
            // the next start reads them back
            TRecoveryStore store(owner);
            const Bench::TStopwatch watch;
            const TRecoveredSet set = store.Recovered();
            read.push_back(watch.Seconds());
            // The second bulk action reused the first one's identifiers, so the check expects
            // 10,000 wallets read back, not 20,000.
            if (set.Wallets.size() != size_t(Bulk))
                throw std::runtime_error("read back the wrong count");
            // After the recovered set is dropped, the 100,000-wallet action is timed in the
            // reopened store and is not read back.
            store.ForgetRecovered();
            const std::vector<TRecoveredWallet> many = Wallets(LargeBulk, 700);
            const Bench::TStopwatch largeWatch;
            store.Record(many);
            large.push_back(largeWatch.Seconds());
        }
        RemoveStore(path);
    }
    // Seconds per transaction, written in the same folder as the store, first with
    // synchronous=NORMAL, then with FULL.
    const double rawNormal = Bench::RawSqliteCells(disk.path(), "normal", SyncedCells);
    const double rawFull = Bench::RawSqliteCells(disk.path(), "full", SyncedCells);

    Bench::TTable table(QStringLiteral("Recovery store on %1 (%2 runs, medians)").arg(parent).arg(Runs));
    // Formatting helpers: 0.0123 s prints as "12.3 ms" and 0.000045 s as "45 µs".
    const auto ms = [](double seconds) { return Bench::Number(seconds * 1000, 1) + QStringLiteral(" ms"); };
    const auto us = [](double seconds) { return Bench::Number(seconds * 1e6, 0) + QStringLiteral(" µs"); };
    table.Row(QStringLiteral("10,000 single-cell actions"), ms(Bench::Median(cellsTotal)), Bench::Runs(cellsTotal));
    table.Row(QStringLiteral("one cell: median"), us(Bench::Median(cellMedian)));
    table.Row(QStringLiteral("one cell: 99th percentile"), us(Bench::Median(cellP99)));
    table.Row(QStringLiteral("one cell: slowest"), ms(Bench::Median(cellMax)));
    table.Row(QStringLiteral("those 10,000 folded from the action log into the database"), ms(Bench::Median(fold)), Bench::Runs(fold));
    table.Row(QStringLiteral("one action of 10,000 wallets"), ms(Bench::Median(bulk)), Bench::Runs(bulk));
    table.Row(QStringLiteral("the same 10,000 corrected again"), ms(Bench::Median(bulkAgain)), Bench::Runs(bulkAgain));
    table.Row(QStringLiteral("one action of 100,000 wallets"), ms(Bench::Median(large)), Bench::Runs(large));
    table.Row(QStringLiteral("10,000 read back at start"), ms(Bench::Median(read)), Bench::Runs(read));
    table.Row(QStringLiteral("store for 10,000 pending, open (with its log)"), QString::number(openBytes) + QStringLiteral(" bytes"));
    table.Row(QStringLiteral("store for 10,000 pending, closed"), QString::number(closedBytes) + QStringLiteral(" bytes"));
    table.Row(QStringLiteral("raw SQLite cell, synchronous=NORMAL"), us(rawNormal));
    table.Row(QStringLiteral("raw SQLite cell, synchronous=FULL"), us(rawFull), QStringLiteral("a sync of the disk per record"));
    table.Print();

    // Figures are the same medians converted to ms or µs; the store size is the closed size of the
    // last run.
    Bench::Figure("recovery_record_10000_cells_ms", Bench::Median(cellsTotal) * 1000, 1);
    Bench::Figure("recovery_record_cell_median_us", Bench::Median(cellMedian) * 1e6, 1);
    Bench::Figure("recovery_record_cell_p99_us", Bench::Median(cellP99) * 1e6, 1);
    Bench::Figure("recovery_record_cell_max_ms", Bench::Median(cellMax) * 1000, 2);
    Bench::Figure("recovery_fold_10000_cells_ms", Bench::Median(fold) * 1000, 1);
    Bench::Figure("recovery_record_10000_wallets_ms", Bench::Median(bulk) * 1000, 1);
    Bench::Figure("recovery_record_100000_wallets_ms", Bench::Median(large) * 1000, 1);
    Bench::Figure("recovery_read_10000_ms", Bench::Median(read) * 1000, 1);
    Bench::Figure("recovery_store_bytes_10000", double(closedBytes), 0);
    Bench::Figure("recovery_raw_cell_normal_us", rawNormal * 1e6, 1);
    Bench::Figure("recovery_raw_cell_full_us", rawFull * 1e6, 1);
    return 0;
}
