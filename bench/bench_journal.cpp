// The journal of committed corrections, a year of it holding 1,000,000 corrections written by
// the program's own journal: one wallet's history ("Historique de ce porte-monnaie") beside a
// plain read of the same files, each read whole into memory. The files lie on the disk, in
// the system's cache as they are once read, like an installation's journal folder.
#include "BenchSupport.h"

#include "data/Journal.h"
#include "data/JournalReader.h"
#include "platform/values/Bcd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

constexpr int Corrections = 1000000;
constexpr int PerCommit = 100;
constexpr int Runs = 11;
// Corrections / PerCommit gives 10,000 commits of 100 entries each, and Runs is odd so that the
// median of 11 timings is one of them.
constexpr qint32 Followed = 123457; // the wallet whose history is asked for
const QString Database = QStringLiteral("serveur:C:\\Tervane\\database\\data.gdb");

/// A year of commits of PerCommit wallets each, from three workstations, the followed wallet
/// among them three times.
void WriteJournal(const QString& folder)
{
    const TJournal journal(folder);
    // A fixed seed, like the fixed start time below, makes every run write the same journal, so
    // the file count, the byte count and the three corrections of the followed wallet are the same
    // from run to run.
    QRandomGenerator random(2026);
    const QStringList names{QStringLiteral("DUPONT"), QStringLiteral("MARTIN"), QStringLiteral("LEFEBVRE"), QStringLiteral("D'ARCY"),
                            QStringLiteral("GARNIER"), QStringLiteral("ROUSSEAU"), QStringLiteral("MOREAU-LAMBERT")};
    const QStringList firstNames{QStringLiteral("Jean"), QStringLiteral("Éloïse"), QStringLiteral("Chloé"), QStringLiteral("Luc")};
    const QStringList users{QStringLiteral("compta"), QStringLiteral("intendance"), QStringLiteral("secretariat")};
    const int commits = Corrections / PerCommit;
    const QDateTime start(QDate(2025, 1, 1), QTime(7, 30));
    // 365 days of seconds spread over the commits: 31,536,000 / 10,000 = 3,153 seconds between
    // commits, by integer division, starting on the first of January at 7:30.
    const qint64 step = qint64(365) * 24 * 3600 / commits;
    for (int c = 0; c < commits; ++c) {
        QList<TJournalEntry> entries;
        entries.reserve(PerCommit);
        for (int i = 0; i < PerCommit; ++i) {
            TJournalEntry e;
            // Identifiers are drawn in [1, 400000) and the followed one is moved to the next
            // number, so it appears only where it is forced in: entry 17 of commits 2,000, 5,000
            // and 9,997, exactly the 3 that History checks for.
            e.WalletId = qint32(random.bounded(1, 400000));
            if (e.WalletId == Followed)
                ++e.WalletId;
            if (i == 17 && (c == commits / 5 || c == commits / 2 || c == commits - 3))
                e.WalletId = Followed;
            e.Nom = names[int(random.bounded(names.size()))];
            e.Prenom = firstNames[int(random.bounded(firstNames.size()))];
            e.Service = QStringLiteral("Restauration");
            e.SousService = random.bounded(2) ? QStringLiteral("Forfait") : QStringLiteral("Ticket");
            e.Annee = 2025;
            // bounded(1, 4) excludes 4, so the quarter is 1, 2 or 3.
            e.Trimestre = int(random.bounded(1, 4));
            e.Badge = e.WalletId + 10000;
            // About one entry in 50 is a deletion, and for those only the three Before amounts are
            // set.
            e.Deleted = random.bounded(50) == 0;
            for (size_t a = 0; a < 3; ++a) {
                e.Before[a] = QVariant::fromValue(TBcd(random.bounded(-50000, 100000), 2));
                if (!e.Deleted)
                    e.After[a] = QVariant::fromValue(TBcd(random.bounded(-50000, 100000), 2));
            }
            entries.append(e);
        }
        const int user = int(random.bounded(users.size()));
        // Each commit is one Append of its 100 entries under a header of time, user, account and
        // database, the time advancing by `step` per commit.
        journal.Append({start.addSecs(step * c), users[user], QStringLiteral("client"), Database}, entries);
    }
}

/// Each file read whole into memory, as a plain program reads a file. Returns the bytes read.
qint64 PlainRead(const QStringList& files)
{
    qint64 bytes = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(qPrintable(QStringLiteral("cannot read %1").arg(path)));
        // The total is kept so later reads can check that they saw the same bytes.
        bytes += file.readAll().size();
    }
    return bytes;
}

// Only the History call is timed; the check comes after, and a result other than 3 records with no
// damaged lines throws, so a wrong answer never yields a figure.
double History(const TJournalReader& reader)
{
    const Bench::TStopwatch watch;
    const TJournalReading history = reader.History(Followed, Database);
    const double seconds = watch.Seconds();
    if (history.Records.size() != 3 || !history.Damaged.isEmpty())
        throw std::runtime_error(qPrintable(QStringLiteral("the history holds %1 corrections and %2 damaged lines, not 3 and none")
                                                .arg(history.Records.size())
                                                .arg(history.Damaged.size())));
    return seconds;
}

int RunBenchmark()
{
    // written in memory, where each commit's sync to the disk costs nothing, then copied to
    // the disk, where an installation keeps its journal
    Bench::TWorkspace workspace;
    const QString written = workspace.Path() + QStringLiteral("/Journal");
    const Bench::TStopwatch writing;
    WriteJournal(written);
    const double writeSeconds = writing.Seconds();
    // The disk copy lives under the system's temporary folder and is removed when `dir` goes out
    // of scope; each source is removed once copied, so the journal exists in one place only.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tervane-bench-journal-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    for (const QString& file : QDir(written).entryList(QDir::Files))
        if (!QFile::copy(written + u'/' + file, dir.filePath(file)) || !QFile::remove(written + u'/' + file))
            throw std::runtime_error(qPrintable(QStringLiteral("cannot copy %1 to the disk").arg(file)));
    const TJournalReader reader(dir.path());
    const QStringList files = reader.Files();
    // This first read gives the byte count for the title and the later checks, and is not timed.
    const qint64 bytes = PlainRead(files); // and into the system's cache

    std::vector<double> plain, history, sse2, lines;
    // history[i] and plain[i] come from the same run, which MedianRatio relies on to pair them.
    for (int run = 0; run < Runs; ++run) {
        // each part first every other run
        const auto timePlain = [&] {
            const Bench::TStopwatch watch;
            if (PlainRead(files) != bytes)
                throw std::runtime_error("the files changed");
            plain.push_back(watch.Seconds());
        };
        if (run % 2 == 0) {
            timePlain();
            history.push_back(History(reader));
        } else {
            history.push_back(History(reader));
            timePlain();
        }
    }
    std::vector<double> oneThread;
    for (int run = 0; run < Runs; ++run) {
        // UseThreads and UseScan are called on the class, not on `reader`; the end of each run
        // sets Widest and 0 again, so the one-day read after the loop runs with those settings.
        TJournalReader::UseThreads(1);
        oneThread.push_back(History(reader));
        TJournalReader::UseScan(TJournalReader::TScan::Sse2);
        sse2.push_back(History(reader));
        TJournalReader::UseScan(TJournalReader::TScan::Lines);
        lines.push_back(History(reader));
        TJournalReader::UseScan(TJournalReader::TScan::Widest);
        TJournalReader::UseThreads(0);
    }
    const Bench::TStopwatch day;
    // The same date as start and end selects one day; it is timed once, not over Runs, and its
    // count is shown as the row's note.
    const TJournalReading oneDay = reader.Period(QDate(2025, 6, 3), QDate(2025, 6, 3));
    const double daySeconds = day.Seconds();

    // Median of history[i] / plain[i]: pairs at 0.30/0.20, 0.33/0.22 and 0.40/0.20 give ratios
    // 1.5, 1.5 and 2.0, so the median is 1.5.
    const double ratio = Bench::MedianRatio(history, plain);
    Bench::TTable table(QStringLiteral("Journal: %1 corrections in %2 files, %3 MB, written by the program's journal in %4")
                            .arg(Corrections)
                            .arg(files.size())
                            .arg(Bench::Number(double(bytes) / 1e6, 1))
                            .arg(Bench::Seconds(writeSeconds)));
    table.Row(QStringLiteral("(r) plain read: every file read whole (QFile::readAll)"), Bench::Seconds(Bench::Median(plain)), Bench::Runs(plain));
    table.Row(QStringLiteral("(h) history of one wallet corrected 3 times, files on %1 threads").arg(std::thread::hardware_concurrency()),
              Bench::Seconds(Bench::Median(history)), Bench::Runs(history));
    table.Row(QStringLiteral("    history ratio h/r"), Bench::Number(ratio, 2), QStringLiteral("target <= 1.5 (median of the pairs)"));
    // This compares medians rather than pairs: a median of 0.30 s against a plain median of 0.20 s
    // reads "1.50 x r".
    const auto against = [&](const std::vector<double>& runs) {
        return QStringLiteral("%1 x r").arg(Bench::Number(Bench::Median(runs) / Bench::Median(plain), 2));
    };
    table.Row(QStringLiteral("    the same history on one thread"), Bench::Seconds(Bench::Median(oneThread)), against(oneThread));
    table.Row(QStringLiteral("    ... with SSE2 only (%1 threads)").arg(std::thread::hardware_concurrency()), Bench::Seconds(Bench::Median(sse2)), against(sse2));
    table.Row(QStringLiteral("    ... a line at a time, no vectors (%1 threads)").arg(std::thread::hardware_concurrency()), Bench::Seconds(Bench::Median(lines)),
              against(lines));
    table.Row(QStringLiteral("(d) the corrections of one day (a record's reading)"), Bench::Seconds(daySeconds),
              QStringLiteral("%1 corrections").arg(oneDay.Records.size()));
    table.Print();
    // Only the ratio is printed as a machine-readable figure; the other rows are for reading.
    Bench::Figure("history_ratio", ratio);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // PrepareProcess must run before the application object is built.
    Bench::PrepareProcess();
    QCoreApplication application(argc, argv);
    try {
        // Any check that throws ends the run with its message on standard error and exit code 1.
        return RunBenchmark();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_journal: %s\n", e.what());
        return 1;
    }
}
