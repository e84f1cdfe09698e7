// The row filter of the client dataset: rows chosen by the program (a value, the pending
// ones), in memory, beside the textual filter.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FilterExpression.h"

TRecordView::TSelect TClientDataSet::ViewSelect() const
{
    if (!FFilter && !FRowFilter)
        return {};
    return [this](std::vector<std::uint32_t>& rows) {
        if (FFilter)
            FFilter->Select(FStore, rows);
        if (FRowFilter)
            FRowFilter(rows);
    };
}

void TClientDataSet::SetRowFilter(TRecordView::TSelect select)
{
    if (!Active()) {
        FRowFilter = std::move(select);
        return;
    }
    CheckBrowseMode();
    const std::int64_t currentRow = FCurrent >= 0 ? std::int64_t(RowAt(FCurrent)) : -1;
    FRowFilter = std::move(select);
    ConfigureView();
    RebuildView(true);
    const int found = currentRow >= 0 ? FView.IndexOf(std::uint32_t(currentRow)) : -1;
    const int recIndex = found >= 0 ? found : (RecordCount() > 0 ? 0 : -1);
    MoveTo(recIndex, true);
    FBof = recIndex <= 0;
    FEof = RecordCount() == 0;
}

int TClientDataSet::LiveRowCount() const
{
    if (!Active())
        return 0;
    // the status line asks at every typed cell: the rows gone are counted as they go, and the
    // pending deletions are few beside the rows kept
    int count = int(FStore.RowCount()) - FRemovedCount;
    if (FChangeLog.DeletedCount() > 0)
        for (const auto& [row, change] : FChangeLog)
            count -= change.Deleted && !(row < FRemoved.size() && FRemoved[row]) ? 1 : 0;
    return count;
}
