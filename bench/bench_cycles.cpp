// The wallet window's memory over many cycles of work: "Sélectionner" of a few hundred wallets,
// one correction typed, "Valider", as an operator repeats them all day. What the heap holds
// after the cycles, less what it held before, over the number of cycles, must stay near zero:
// a cycle that keeps something (texts, a task, a statement's handles) shows as a growth that
// does not level off. Loading alone is measured the same way beside it.
#include "BenchSupport.h"

#include "common/Globals.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/sql/Statement.h"
#include "platform/values/Bcd.h"
#include "platform/widgets/Application.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <stdexcept>

namespace {

// the first few hundred writes fill caches that then stay (the engine's, the journal's file)
constexpr int WarmUpCycles = 250;
constexpr int Cycles = 200;
// the grid's rows and the dataset's indexes are sized by what the first cycles loaded
const char* const Condition = "pm.id <= 300";

// Bytes the program holds on the heap now, small blocks and mapped ones.
std::int64_t HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks + info.hblkhd);
}

std::unique_ptr<TFMAJData> OpenWindow(TApplication& application, const QString& file)
{
    auto* module = new TDBExpressConnection(&application);
    SharedSQLConnection = module->Database;
    module->Database->SetParamValue(QStringLiteral("Database"), file);
    module->Database->SetParamValue(QStringLiteral("User_Name"), QStringLiteral("client"));
    auto window = std::make_unique<TFMAJData>();
    window->show();
    window->EditWhere->setText(QLatin1String(Condition));
    QCoreApplication::processEvents();
    return window;
}

void Load(TFMAJData& window)
{
    window.ButtonSelectClick();
    QCoreApplication::processEvents();
    if (!window.CDS->Active() || window.CDS->RecordCount() == 0)
        throw std::runtime_error("Sélectionner loaded nothing");
}

void Correct(TFMAJData& window, int n)
{
    TClientDataSet& cds = *window.CDS;
    cds.SetRecNo(1 + n % cds.RecordCount());
    cds.Edit();
    cds.FieldByName(QStringLiteral("PAYE")).SetValue(QVariant::fromValue(TBcd(1000 + n, 2)));
    cds.Post();
}

// Load, correct one amount, drop the correction: what the edit alone keeps.
void Undo(TFMAJData& window, int n)
{
    Load(window);
    Correct(window, n);
    window.CDS->CancelUpdates();
    QCoreApplication::processEvents();
}

// One cycle: load, correct one amount, write it. `n` makes each correction differ from the last.
void Cycle(TFMAJData& window, int n)
{
    Load(window);
    TClientDataSet& cds = *window.CDS;
    Correct(window, n);
    window.ValiderClick();
    QCoreApplication::processEvents();
    if (cds.ChangeCount() != 0)
        throw std::runtime_error(qPrintable(QStringLiteral("Valider left %1 correction(s) pending: %2")
                                                .arg(cds.ChangeCount())
                                                .arg(window.StatusLabel->text())));
}

// The same write without the window: a transaction of its own on the window's connection,
// one update, a commit; what the engine and the client keep, apart from the window.
void Write(TSQLConnection& connection, int n)
{
    TTransaction transaction(connection);
    TStatement update(transaction, QStringLiteral("update PORTE_MONNAIE set PAYE = ? where ID = 1"));
    update.SetParam(0, QVariant::fromValue(TBcd(1000 + n, 2)));
    update.Execute();
    transaction.Commit();
}

// Heap growth per repetition of `step`, after the warm-up.
double GrowthPerCycle(const std::function<void(int)>& step)
{
    for (int n = 0; n < WarmUpCycles; ++n)
        step(n);
    const std::int64_t before = HeapInUse();
    for (int n = 0; n < Cycles; ++n)
        step(WarmUpCycles + n);
    return double(HeapInUse() - before) / Cycles;
}

int RunBenchmark(TApplication& application)
{
    Bench::TWorkspace workspace;
    QString origin;
    const QString file = workspace.DemoDatabaseCopy(DemoDatabase::TSize::School, 1, &origin);
    auto window = OpenWindow(application, file);
    const double load = GrowthPerCycle([&](int) { Load(*window); });
    const double undo = GrowthPerCycle([&](int n) { Undo(*window, n); });
    const double write = GrowthPerCycle([&](int n) { Write(*window->SQLQuery1->SQLConnection, n); });
    const double cycle = GrowthPerCycle([&](int n) { Cycle(*window, n); });

    Bench::TTable table(QStringLiteral("Heap growth per cycle of the wallet window (%1 cycles after %2, %3)")
                            .arg(Cycles)
                            .arg(WarmUpCycles)
                            .arg(origin));
    table.Row(QStringLiteral("Sélectionner alone"), QStringLiteral("%1 bytes").arg(Bench::Number(load, 0)));
    table.Row(QStringLiteral("Sélectionner, one correction, undone"), QStringLiteral("%1 bytes").arg(Bench::Number(undo, 0)));
    table.Row(QStringLiteral("one update committed, without the window"), QStringLiteral("%1 bytes").arg(Bench::Number(write, 0)),
              QStringLiteral("the engine's and the client's share"));
    table.Row(QStringLiteral("Sélectionner, one correction, Valider"), QStringLiteral("%1 bytes").arg(Bench::Number(cycle, 0)),
              QStringLiteral("target: under 1,024"));
    table.Print();
    Bench::Figure("load_growth_bytes_per_cycle", load, 0);
    Bench::Figure("undo_growth_bytes_per_cycle", undo, 0);
    Bench::Figure("write_growth_bytes_per_cycle", write, 0);
    Bench::Figure("cycle_growth_bytes_per_cycle", cycle, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Bench::PrepareProcess();
    TApplication application(argc, argv);
    try {
        return RunBenchmark(application);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cycles: %s\n", e.what());
        return 1;
    }
}
