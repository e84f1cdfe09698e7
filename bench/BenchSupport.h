#pragma once

#include "db/DemoDatabase.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

/// What the benchmark programs share: a private workspace, demo databases, timing, peak
/// memory, and the output format (a table, then one `BENCH <figure> <value>` line per figure).
namespace Bench {

/// First thing in main(), before the application object: windows go to the offscreen
/// platform unless the caller chose one.
void PrepareProcess();

/// A temporary folder for one run, removed at the end: the suite's prefix (so the database
/// engine's root and lock folder are the run's own), the engine's sort files and working copies
/// of databases. It lies in /dev/shm when there is one (TERVANE_BENCH_WORK names another parent
/// folder). Message boxes are recorded instead of shown, so that nothing waits for an operator.
class TWorkspace {
public:
    TWorkspace();
    /// For a child process of the run: the parent's workspace, which the parent removes.
    explicit TWorkspace(const QString& prefix);
    QString Path() const { return FPath; }

    /// A working copy, inside the workspace, of a demo database made by the demo generator
    /// (schema, then `DemoDatabase::Fill(size, seed)`). When TERVANE_BENCH_DATA names a
    /// folder, the generated file is kept there and later runs copy it instead of generating
    /// it again; `note` tells which happened.
    QString DemoDatabaseCopy(DemoDatabase::TSize size, std::uint32_t seed, QString* note);

private:
    std::optional<QTemporaryDir> FDir;
    QString FPath;
};

/// `count` transactions of one wallet's row written directly on SQLite in a file of `folder`,
/// as the recovery store writes a typed cell (write-ahead log, its lock held for the session,
/// the same row), with the given `synchronous` setting: seconds per transaction. What a record
/// of one cell cannot cost less than.
double RawSqliteCells(const QString& folder, const char* synchronous, int count);

class TStopwatch {
public:
    TStopwatch() : FStart(std::chrono::steady_clock::now()) {}
    double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count(); }

private:
    std::chrono::steady_clock::time_point FStart;
};

double Median(std::vector<double> values);
/// Median of a[i] / b[i]: the pairs ran one after the other, so drifts of the machine's speed
/// cancel out.
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b);
/// The ratios of the pairs in the order they ran, with how many the median is taken of, so
/// that a noisy run shows: "median of 5 pairs: 1.02 1.11 1.03 1.04 1.02".
QString Pairs(const std::vector<double>& a, const std::vector<double>& b);

/// Peak resident memory of this process so far (VmHWM), in bytes.
std::int64_t PeakResidentBytes();

/// Runs this program again with `arguments` and the same environment; returns its standard
/// output. Throws std::runtime_error when it fails.
QString RunSelf(const QStringList& arguments, int timeoutSeconds = 600);
/// The integer that follows `key` and a blank on a line of `output`; throws when missing.
std::int64_t ReadValue(const QString& output, const QString& key);

/// A readable table: a title, then rows of label, value and note in aligned columns.
class TTable {
public:
    explicit TTable(QString title) : FTitle(std::move(title)) {}
    void Row(const QString& label, const QString& value, const QString& note = {});
    void Print() const;

private:
    struct TRow {
        QString Label, Value, Note;
    };
    QString FTitle;
    std::vector<TRow> FRows;
};

QString Seconds(double seconds);
QString Number(double value, int decimals);
/// Runs times as text: "1.234 1.250 1.301".
QString Runs(const std::vector<double>& seconds);

/// The machine-readable line of a figure: `BENCH <name> <value>`.
void Figure(const char* name, double value, int decimals = 2);

} // namespace Bench
