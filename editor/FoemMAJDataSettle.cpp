// The wallet window after a commit: conflicts settled with the operator, a commit whose answer
// was lost read back, and what the database already holds as typed taken as written.
#include "editor/FoemMAJData.h"

#include "editor/ConflictSettlement.h"
#include "editor/GridActions.h"
#include "editor/ReadBack.h"
#include "editor/WalletCorrections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/widgets/BackgroundTask.h"
#include "platform/widgets/Dialogs.h"

#include <algorithm>

namespace {

// The stored rows of every change a batch writes, for reading them back.
std::vector<std::uint32_t> RowsOf(const TUpdateBatch& batch)
{
    std::vector<std::uint32_t> rows;
    rows.reserve(batch.Changes.size());
    for (const TBatchChange& change : batch.Changes)
        rows.push_back(change.Row);
    return rows;
}

} // namespace

std::vector<TCurrentValues> TFMAJData::ReadCurrent(const TUpdateBatch& batch, const std::vector<std::uint32_t>& rows)
{
    std::vector<TCurrentValues> current;
    TSQLConnection& connection = DataSetProvider1->Connection();
    // the connection may have just been lost: the read is tried again while the server comes back
    RunInBackground(TWorkWatch::TKind::Reading, [&] {
        current = ReadBack::CurrentValues(connection, batch, rows, &FTask->CancelRequested(), &FProgress, TWorkWatch::SilentAbortMs);
    });
    return current;
}

std::vector<TCurrentValues> TFMAJData::ReadConflicts(std::vector<TUpdateFailure>& failures)
{
    const std::vector<std::uint32_t> rows = WalletCorrections::ConflictRows(failures);
    if (rows.empty())
        return {};
    std::vector<TCurrentValues> current = ReadCurrent(DataSetProvider1->MakeUpdateBatch(*CDS), rows);
    const std::vector<std::uint32_t> written = WalletCorrections::RowsWrittenAsTyped(*CDS, current);
    if (written.empty())
        return current;
    WalletCorrections::MergeWrittenAsTyped(*CDS, current);
    const auto merged = [&](std::uint32_t row) { return std::find(written.begin(), written.end(), row) != written.end(); };
    std::erase_if(failures, [&](const TUpdateFailure& failure) { return merged(failure.Row); });
    std::erase_if(current, [&](const TCurrentValues& now) { return merged(now.Row); });
    return current;
}

bool TFMAJData::ReadBackFirst()
{
    // the last commit's outcome is unknown: what it wrote is taken as written before anything
    // is written again, so that it is neither refused as somebody else's nor written twice
    const TUpdateBatch batch = DataSetProvider1->MakeUpdateBatch(*CDS);
    const std::vector<std::uint32_t> rows = RowsOf(batch);
    std::vector<TCurrentValues> current;
    try {
        current = ReadCurrent(batch, rows);
    } catch (const Exception& again) {
        SetEvent(QStringLiteral("issue de l'enregistrement précédent toujours inconnue : rien n'a été enregistré"));
        throw EDatabaseError(WalletCorrections::UnknownOutcomeMessage(), again.Message());
    }
    FOutcomeUnknown = false;
    const std::vector<std::uint32_t> written = WalletCorrections::RowsWrittenAsTyped(*CDS, current);
    if (written.empty())
        return true;
    const QList<TJournalEntry> entries = WalletCorrections::JournalEntries(*CDS, written);
    WalletCorrections::MergeWrittenAsTyped(*CDS, current);
    WriteJournal(entries);
    SetEvent(WalletCorrections::AlreadyWrittenEvent(int(written.size())));
    return CDS->ChangeCount() > 0;
}

void TFMAJData::SettleConflicts(const std::vector<TCurrentValues>& current, int written)
{
    WalletCorrections::TSettlement settled =
        ConflictSettlement::Settle(this, *CDS, current, [this](std::uint32_t row) { MakeCurrent(row); });
    settled.Written = written;
    // the loaded values changed under the actions: they would put back the former ones
    FActions->Clear();
    SetEvent(WalletCorrections::SettlementEvent(settled));
}

void TFMAJData::SettleCommitInDoubt(const TUpdateBatch& batch, const ECommitInDoubt& error, const QList<TJournalEntry>& entries,
                                    int modified, int deleted)
{
    const std::vector<std::uint32_t> rows = RowsOf(batch);
    std::vector<TCurrentValues> current;
    try {
        current = ReadCurrent(batch, rows);
    } catch (const Exception& again) {
        FOutcomeUnknown = true;
        SetEvent(QStringLiteral("issue de l'enregistrement inconnue : le prochain « Valider » relira d'abord les porte-monnaie"));
        throw EDatabaseError(WalletCorrections::UnknownOutcomeMessage(), error.Message() + u'\n' + again.Message());
    }
    const WalletCorrections::TInDoubtVerdict verdict = WalletCorrections::JudgeCommitInDoubt(*CDS, current, modified, deleted, error.Message());
    if (verdict.Kind == WalletCorrections::TInDoubtVerdict::TKind::AllWritten) {
        Committed(entries, modified, deleted);
        Dialogs::Information(this, verdict.Message);
        return;
    }
    SetEvent(verdict.Event);
    throw EDatabaseError(verdict.Message, verdict.Detail);
}

void TFMAJData::MakeCurrent(std::uint32_t row)
{
    const int id = CDS->FieldByName(QStringLiteral("ID")).Index();
    if (CDS->IsLiveRow(row))
        CDS->Locate(QStringLiteral("ID"), CDS->StoredValue(row, id), {});
}
