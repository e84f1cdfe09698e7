#include "platform/dataset/ActionStack.h"

#include "platform/dataset/ClientDataSet.h"

#include <QScopeGuard>
#include <algorithm>

TActionStack::TActionStack(TClientDataSet* dataSet, QObject* parent) : QObject(parent), FDataSet(dataSet)
{
    connect(dataSet, &TClientDataSet::StoredRowAboutToChange, this, &TActionStack::OnRowAboutToChange);
    connect(dataSet, &TClientDataSet::ChangeLogChanged, this, &TActionStack::OnChangeLogChanged);
    connect(dataSet, &TClientDataSet::StateChanged, this, [this] {
        if (FDataSet && !FDataSet->Active())
            Clear();
    });
}

void TActionStack::Run(const QString& name, std::vector<std::uint32_t> rows, std::vector<int> fields, const std::function<void()>& change)
{
    if (!FDataSet || !FDataSet->Active())
        return;
    // a cell still being typed is an action of its own, before this one
    FDataSet->CheckBrowseMode();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    TAction action{name, FDataSet->SaveRows(rows, fields), {}};
    {
        FRunning = true;
        const auto done = qScopeGuard([this] { FRunning = false; });
        change();
    }
    action.After = FDataSet->SaveRows(std::move(rows), std::move(fields));
    if (action.After.Deleted != action.Before.Deleted || action.After.Cells != action.Before.Cells)
        Push(std::move(action));
}

void TActionStack::Push(TAction action)
{
    FActions.erase(FActions.begin() + std::ptrdiff_t(FDone), FActions.end());
    FActions.push_back(std::move(action));
    FDone = FActions.size();
    emit Changed();
}

const TRowStates* TActionStack::Undo()
{
    if (!CanUndo() || !FDataSet)
        return nullptr;
    {
        FRunning = true;
        const auto done = qScopeGuard([this] { FRunning = false; });
        FDataSet->RestoreRows(FActions[FDone - 1].Before);
    }
    --FDone;
    emit Changed();
    return &FActions[FDone].Before;
}

const TRowStates* TActionStack::Redo()
{
    if (!CanRedo() || !FDataSet)
        return nullptr;
    {
        FRunning = true;
        const auto done = qScopeGuard([this] { FRunning = false; });
        FDataSet->RestoreRows(FActions[FDone].After);
    }
    ++FDone;
    emit Changed();
    return &FActions[FDone - 1].After;
}

void TActionStack::Clear()
{
    FEditBefore = {};
    if (FActions.empty())
        return;
    FActions.clear();
    FDone = 0;
    emit Changed();
}

bool TActionStack::Known(std::uint32_t row) const
{
    return FDataSet->IsLiveRow(row) || FDataSet->ChangeLog().IsDeleted(row);
}

void TActionStack::OnRowAboutToChange(std::uint32_t row) noexcept
{
    if (FRunning || !FDataSet || FDataSet->ChangingRows())
        return;
    try {
        Capture(row);
    } catch (...) {
        // nothing crosses the dataset's signal: without the row's former state no action of
        // it can be undone, and the earlier ones no longer follow from what the log holds
        Clear();
    }
}

void TActionStack::Capture(std::uint32_t row)
{
    // an edit of the dataset's own (a posted cell, a deletion, a revert): the row as it was
    TRowStates before = FDataSet->SaveRows({row}, FDataSet->WritableFields());
    if (FEditBefore.Rows.empty()) {
        FEditBefore = std::move(before);
        return;
    }
    if (std::find(FEditBefore.Rows.begin(), FEditBefore.Rows.end(), row) != FEditBefore.Rows.end())
        return;
    FEditBefore.Rows.push_back(row);
    FEditBefore.Deleted.push_back(before.Deleted.front());
    FEditBefore.Cells.insert(FEditBefore.Cells.end(), before.Cells.begin(), before.Cells.end());
}

void TActionStack::OnChangeLogChanged() noexcept
{
    if (FRunning || FEditBefore.Rows.empty() || !FDataSet || !FDataSet->Active())
        return;
    TAction action{{}, std::move(FEditBefore), {}};
    FEditBefore = {};
    // a row forgotten (deleted by somebody else, its deletion taken as written) cannot come
    // back: the actions that touched it neither
    if (!std::all_of(action.Before.Rows.begin(), action.Before.Rows.end(), [this](std::uint32_t row) { return Known(row); })) {
        Clear();
        return;
    }
    try {
        action.After = FDataSet->SaveRows(action.Before.Rows, action.Before.Fields);
    } catch (...) {
        Clear();
        return;
    }
    if (action.After == action.Before)
        return;
    try {
        action.Name = NameOfEdit ? NameOfEdit(action.Before, action.After) : QString();
    } catch (...) {
        action.Name.clear();
    }
    Push(std::move(action));
}
