#include "BenchSupport.h"

#include "platform/paths/WindowsPaths.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace Bench {

namespace {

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

void Copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error(qPrintable(QStringLiteral("cannot copy %1 to %2").arg(from, to)));
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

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
    const QString base = qEnvironmentVariableIsEmpty("TERVANE_BENCH_WORK") && shm.isDir() && shm.isWritable()
        ? shm.filePath()
        : qEnvironmentVariable("TERVANE_BENCH_WORK", QDir::tempPath());
    FDir.emplace(base + QStringLiteral("/tervane-bench-XXXXXX"));
    if (!FDir->isValid())
        throw std::runtime_error("cannot create a temporary folder");
    FPath = FDir->path();
    WindowsPaths::SetPrefix(FPath + QStringLiteral("/prefix"));
    // the engine's sort files go there too
    if (qEnvironmentVariableIsEmpty("FIREBIRD_TMP")) {
        QDir().mkpath(FPath + QStringLiteral("/tmp"));
        qputenv("FIREBIRD_TMP", QFile::encodeName(FPath + QStringLiteral("/tmp")));
    }
    Dialogs::Scripted().Active = true;
}

TWorkspace::TWorkspace(const QString& prefix) : FPath(QFileInfo(prefix).path())
{
    WindowsPaths::SetPrefix(prefix);
    Dialogs::Scripted().Active = true;
}

QString TWorkspace::DemoDatabaseCopy(DemoDatabase::TSize size, std::uint32_t seed, QString* note)
{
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

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MedianRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        ratios.push_back(a[i] / b[i]);
    return Median(ratios);
}

QString Pairs(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    QStringList parts;
    for (size_t i = 0; i < n; ++i)
        parts.append(QString::number(a[i] / b[i], 'f', 3));
    return QStringLiteral("median of %1 pairs: %2").arg(n).arg(parts.join(u' '));
}

std::int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    throw std::runtime_error("VmHWM not found in /proc/self/status");
}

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

} // namespace Bench
