/*
 * Prepares and measures benchmark runs. TWorkspace points the suite's path prefix at a work folder
 * and switches on scripted dialogs. Its DemoDatabaseCopy provides demo databases built by size and
 * seed, kept between runs when TERVANE_BENCH_DATA names a cache. Median and MedianRatio reduce
 * repeated timings, and TTable and the formatting helpers print readable reports, while Figure
 * prints one "BENCH" line per figure. RunSelf starts this same executable as a child, and
 * ReadValue picks an integer out of its output, so a figure such as peak memory can come from a
 * fresh process.
 */
#include "BenchSupport.h"

#include "config/TervaneIniU.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace Bench {

namespace {

// The size is part of the file name, so each size has its own cached file; a value outside the
// four known sizes gives "other".
QString SizeName(DemoDatabase::TSize size)
{
    switch (size) {
    case DemoDatabase::TSize::Tests: return QStringLiteral("tests");
    case DemoDatabase::TSize::School: return QStringLiteral("school");
    case DemoDatabase::TSize::Benchmark: return QStringLiteral("bench");
    case DemoDatabase::TSize::Individuals: return QStringLiteral("individuals");
    }
    return QStringLiteral("other");
}

// An old file at the path is removed first; the schema is then created before Fill adds the rows
// chosen by size and seed.
void Generate(const QString& file, DemoDatabase::TSize size, std::uint32_t seed)
{
    QFile::remove(file);
    TSQLConnection connection;
    connection.SetParamValue(QStringLiteral("Database"), file);
    // the embedded engine trusts the name
    connection.SetParamValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    DemoDatabase::CreateWithSchema(connection);
    DemoDatabase::Fill(connection, size, seed);
}

// QFile::copy does not overwrite, hence the removal first. The copy is then set to read and write
// for its owner, so the work file can be changed whatever the cached file's permissions.
void Copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error(qPrintable(QStringLiteral("cannot copy %1 to %2").arg(from, to)));
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

// Lets the bench run without a display; a platform already set in the environment is kept. It
// takes effect only if called before the application object is created.
void PrepareProcess()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

TWorkspace::TWorkspace()
{
    // in memory where the machine allows it: the writes of other processes to the same disk
    // would otherwise enter the figures
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    // /dev/shm is used only when TERVANE_BENCH_WORK is unset and /dev/shm is a writable folder;
    // otherwise TERVANE_BENCH_WORK is used, or the system's temporary folder when that is unset
    // too.
    const QString base = qEnvironmentVariableIsEmpty("TERVANE_BENCH_WORK") && shm.isDir() && shm.isWritable()
        ? shm.filePath()
        : qEnvironmentVariable("TERVANE_BENCH_WORK", QDir::tempPath());
    FDir.emplace(base + QStringLiteral("/tervane-bench-XXXXXX"));
    if (!FDir->isValid())
        throw std::runtime_error("cannot create a temporary folder");
    FPath = FDir->path();
    // From here the suite's Windows paths resolve inside the work folder.
    WindowsPaths::SetPrefix(FPath + QStringLiteral("/prefix"));
    // the suite's folder, as an installed workstation has it: the windows keep their
    // configuration there
    QDir().mkpath(WindowsPaths::ToLocal(GetDefaultInstallPath()));
    // the engine's sort files go there too
    if (qEnvironmentVariableIsEmpty("FIREBIRD_TMP")) {
        QDir().mkpath(FPath + QStringLiteral("/tmp"));
        qputenv("FIREBIRD_TMP", QFile::encodeName(FPath + QStringLiteral("/tmp")));
    }
    Dialogs::Scripted().Active = true;
}

// Uses an existing prefix. FPath is the prefix's parent folder, where DemoDatabaseCopy writes its
// files; no folder is created, and FIREBIRD_TMP is left alone.
TWorkspace::TWorkspace(const QString& prefix) : FPath(QFileInfo(prefix).path())
{
    WindowsPaths::SetPrefix(prefix);
    Dialogs::Scripted().Active = true;
}

// Returns the path of a file in FPath that the run may change, and always writes *note, so note
// must not be null. Without a cache the file is generated in place. With a cache it is first
// generated under a ".partial" name and renamed once complete, so an interrupted generation never
// leaves a file that looks finished. Each run then works on a fresh copy, and the kept file stays
// unchanged.
QString TWorkspace::DemoDatabaseCopy(DemoDatabase::TSize size, std::uint32_t seed, QString* note)
{
    // Size, seed and TERVANE_DEMO_DATA_KEY all enter the name, so a change to any of them gives
    // another cached file.
    const QString name = QStringLiteral("demo-%1-seed%2-%3.fdb").arg(SizeName(size)).arg(seed).arg(QStringLiteral(TERVANE_DEMO_DATA_KEY));
    const QString work = FPath + u'/' + name;
    const QString cache = qEnvironmentVariable("TERVANE_BENCH_DATA");
    if (cache.isEmpty()) {
        const TStopwatch watch;
        Generate(work, size, seed);
        *note = QStringLiteral("generated in %1").arg(Seconds(watch.Seconds()));
        return work;
    }
    QDir().mkpath(cache);
    const QString kept = QDir(cache).filePath(name);
    if (QFileInfo::exists(kept)) {
        *note = QStringLiteral("copy of %1 (kept between runs; delete it to generate again)").arg(kept);
    } else {
        std::printf("Generating the demo database once (about a minute), kept in %s\n", qPrintable(kept));
        std::fflush(stdout);
        const TStopwatch watch;
        const QString partial = kept + QStringLiteral(".partial");
        Generate(partial, size, seed);
        if (!QFile::rename(partial, kept))
            throw std::runtime_error(qPrintable(QStringLiteral("cannot rename %1").arg(partial)));
        *note = QStringLiteral("generated in %1, kept in %2 for later runs").arg(Seconds(watch.Seconds()), kept);
    }
    Copy(kept, work);
    return work;
}

// Takes the values by value so it sorts its own copy; an empty list gives 0. {3, 1, 2} gives 2,
// and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// a[i] is paired with b[i] by index, and extra values in the longer list are ignored; the result
// is the median of those ratios, not the ratio of the two medians.
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        ratios.push_back(a[i] / b[i]);
    return Median(ratios);
}

// Uses the same pairing as MedianRatio, with three decimals per ratio: a {2, 3} and b {1, 2} give
// "median of 2 pairs: 2.000 1.500".
QString Pairs(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    QStringList parts;
    for (size_t i = 0; i < n; ++i)
        parts.append(QString::number(a[i] / b[i], 'f', 3));
    return QStringLiteral("median of %1 pairs: %2").arg(n).arg(parts.join(u' '));
}

// VmHWM is the peak resident size in kB. std::stoll skips the blanks after the label and stops at
// " kB", and the result is multiplied by 1024. The file must be Linux's /proc, or the call throws.
std::int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    throw std::runtime_error("VmHWM not found in /proc/self/status");
}

// The child's standard error goes straight to ours, and its standard output is returned. A child
// still running after the timeout is killed, waited for, and reported; a crash or a non-zero exit
// code throws as well.
QString RunSelf(const QStringList& arguments, int timeoutSeconds)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        throw std::runtime_error(qPrintable(QStringLiteral("child run %1 did not finish").arg(arguments.join(u' '))));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(qPrintable(QStringLiteral("child run %1 failed (exit code %2)").arg(arguments.join(u' ')).arg(process.exitCode())));
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::int64_t ReadValue(const QString& output, const QString& key)
{
    // The key is escaped so its characters match literally, and MultilineOption lets ^ and $ match
    // at each line. With output "peak 1234\n" and key "peak" the result is 1234.
    const QRegularExpression line(QStringLiteral("^%1 (-?\\d+)$").arg(QRegularExpression::escape(key)), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(output);
    if (!match.hasMatch())
        throw std::runtime_error(qPrintable(QStringLiteral("no \"%1\" in the child's output:\n%2").arg(key, output)));
    return match.captured(1).toLongLong();
}

void TTable::Row(const QString& label, const QString& value, const QString& note)
{
    FRows.push_back({label, value, note});
}

void TTable::Print() const
{
    // Labels are padded to the longest label plus two, and values are right-aligned to the longest
    // value; a note follows after three blanks, only when there is one.
    qsizetype labelWidth = 0, valueWidth = 0;
    for (const TRow& row : FRows) {
        labelWidth = std::max(labelWidth, row.Label.size());
        valueWidth = std::max(valueWidth, row.Value.size());
    }
    std::printf("\n%s\n", qPrintable(FTitle));
    for (const TRow& row : FRows) {
        const QString line = row.Label.leftJustified(labelWidth + 2) + row.Value.rightJustified(valueWidth)
            + (row.Note.isEmpty() ? QString() : QStringLiteral("   ") + row.Note);
        std::printf("  %s\n", qPrintable(line));
    }
    std::printf("\n");
    std::fflush(stdout);
}

QString Seconds(double seconds)
{
    return QString::number(seconds, 'f', 3) + QStringLiteral(" s");
}

QString Number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString Runs(const std::vector<double>& seconds)
{
    QStringList parts;
    for (double s : seconds)
        parts.append(QString::number(s, 'f', 3));
    return QStringLiteral("runs: ") + parts.join(u' ');
}

void Figure(const char* name, double value, int decimals)
{
    std::printf("BENCH %s %s\n", name, qPrintable(QString::number(value, 'f', decimals)));
    std::fflush(stdout);
}

double RawSqliteCells(const QString& folder, const char* synchronous, int count)
{
    const QString path = folder + QStringLiteral("/raw-cells.sqlite");
    const auto remove = [&path] {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
    };
    remove();
    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> statements;
    const auto cleanup = qScopeGuard([&] {
        for (sqlite3_stmt* statement : statements)
            sqlite3_finalize(statement);
        // sqlite3_close_v2 accepts a null handle, so the guard also runs when opening failed.
        sqlite3_close_v2(db);
        remove();
    });
    const auto check = [&db](int code) {
        // SQLITE_DONE and SQLITE_ROW from sqlite3_step also count as success; the message comes
        // from the connection when one exists, and from the code otherwise.
        if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
            throw std::runtime_error(std::string("SQLite: ") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    };
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr));
    const auto exec = [&](const QByteArray& sql) { check(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr)); };
    // the store's settings: its lock held for the session, the log, the setting asked for
    exec("pragma locking_mode = exclusive");
    exec("pragma journal_mode = wal");
    exec(QByteArray("pragma synchronous = ") + synchronous);
    exec("create table wallet (session integer not null, id integer not null, deleted integer not null, a text, b text, c text, "
         "d text, e text, f text, nom text, prenom text, badge text, service text, sous_service text, annee integer, "
         "trimestre integer, primary key (session, id)) strict, without rowid");
    const auto prepare = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        // Each statement is prepared once for many runs and recorded, so the guard can finalize
        // it.
        check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
        statements.push_back(statement);
        return statement;
    };
    sqlite3_stmt* begin = prepare("begin");
    sqlite3_stmt* commit = prepare("commit");
    // The ids 100000 + i are all distinct in a new table, so every turn inserts a row.
    sqlite3_stmt* upsert = prepare("insert into wallet values (1, ?1, 0, '15.20', ?2, '43.10', '15.20', ?3, '43.10', ?4, 'Prénom', ?5, "
                                   "'Restauration scolaire', 'Demi-pension', 2026, 1) on conflict (session, id) do update set "
                                   "b = excluded.b, e = excluded.e");
    const auto run = [&](sqlite3_stmt* statement) {
        const int code = sqlite3_step(statement);
        // Resetting before the check readies the statement for the next turn; sqlite3_reset keeps
        // the bound values.
        sqlite3_reset(statement);
        check(code);
    };
    const TStopwatch watch;
    for (int i = 0; i < count; ++i) {
        run(begin);
        sqlite3_bind_int(upsert, 1, 100000 + i);
        // For i = 7 this gives "7.50", bound to columns b and e. SQLITE_TRANSIENT makes SQLite
        // copy the text, which is freed at the end of the turn.
        const QByteArray amount = QByteArray::number(i) + ".50";
        sqlite3_bind_text(upsert, 2, amount.constData(), int(amount.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 3, amount.constData(), int(amount.size()), SQLITE_TRANSIENT);
        const QByteArray nom = "NOM-" + QByteArray::number(i);
        sqlite3_bind_text(upsert, 4, nom.constData(), int(nom.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert, 5, 4000000 + i);
        run(upsert);
        run(commit);
    }
    return watch.Seconds() / count;
}

} // namespace Bench
