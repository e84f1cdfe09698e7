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

std::vector<int> TActionStack::AllFields() const
{
    std::vector<int> fields(size_t(FDataSet->FieldCount()));
    for (size_t f = 0; f < fields.size(); ++f)
        fields[f] = int(f);
    return fields;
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

void TActionStack::Undo()
{
    if (!CanUndo() || !FDataSet)
        return;
    {
        FRunning = true;
        const auto done = qScopeGuard([this] { FRunning = false; });
        FDataSet->RestoreRows(FActions[FDone - 1].Before);
    }
    --FDone;
    emit Changed();
}

void TActionStack::Redo()
{
    if (!CanRedo() || !FDataSet)
        return;
    {
        FRunning = true;
        const auto done = qScopeGuard([this] { FRunning = false; });
        FDataSet->RestoreRows(FActions[FDone].After);
    }
    ++FDone;
    emit Changed();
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

void TActionStack::OnRowAboutToChange(std::uint32_t row)
{
    if (FRunning || !FDataSet || FDataSet->ChangingRows())
        return;
    // an edit of the dataset's own (a posted cell, a deletion, a revert): the row as it was
    TRowStates before = FDataSet->SaveRows({row}, AllFields());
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

void TActionStack::OnChangeLogChanged()
{
    if (FRunning || FEditBefore.Rows.empty() || !FDataSet || !FDataSet->Active())
        return;
    TAction action{{}, std::move(FEditBefore), {}};
    FEditBefore = {};
    action.After = FDataSet->SaveRows(action.Before.Rows, action.Before.Fields);
    if (action.After == action.Before)
        return;
    action.Name = NameOfEdit ? NameOfEdit(action.Before, action.After) : QString();
    Push(std::move(action));
}
