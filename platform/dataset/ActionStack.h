#pragma once

#include "platform/dataset/RowStates.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class TClientDataSet;

/// The operator's corrections of a dataset as actions undone and redone in turn: each action
/// keeps the rows it touched as they were before and after it, so that an undo or a redo puts
/// them back whole (values, change log, deleted records at their place) in one step.
///
/// A change run through Run is one action; an edit the dataset posts by itself (a typed cell,
/// Delete, RevertRecord) becomes one too, named by NameOfEdit. What the log holds no longer
/// follows from the actions once it has been written or settled otherwise: the owner clears the
/// stack then (a closed dataset clears it by itself).
class TActionStack : public QObject {
    Q_OBJECT
public:
    explicit TActionStack(TClientDataSet* dataSet, QObject* parent = nullptr);

    /// Runs `change` as the action `name`, which touches `fields` of stored `rows` and nothing
    /// else. A change that throws has changed nothing (the dataset's many-row writes are all or
    /// nothing) and leaves no action; nor does a change that changed nothing.
    void Run(const QString& name, std::vector<std::uint32_t> rows, std::vector<int> fields, const std::function<void()>& change);

    bool CanUndo() const { return FDone > 0; }
    bool CanRedo() const { return FDone < FActions.size(); }
    QString UndoName() const { return CanUndo() ? FActions[FDone - 1].Name : QString(); }
    QString RedoName() const { return CanRedo() ? FActions[FDone].Name : QString(); }
    /// Puts back the rows of the last action as they were before it: those rows and fields,
    /// or null when there was nothing to undo. Valid until the stack changes.
    const TRowStates* Undo();
    /// Puts back the rows of the next action as they were after it (as Undo).
    const TRowStates* Redo();
    void Clear();

    /// Names an edit posted by the dataset itself from the rows before and after (the fields a
    /// change can write: TClientDataSet::WritableFields).
    std::function<QString(const TRowStates& before, const TRowStates& after)> NameOfEdit;

signals:
    /// An action came or went, was undone or redone.
    void Changed();

private:
    struct TAction {
        QString Name;
        TRowStates Before;
        TRowStates After;
    };
    void Push(TAction action);
    void OnRowAboutToChange(std::uint32_t row) noexcept;
    void Capture(std::uint32_t row);
    void OnChangeLogChanged() noexcept;
    /// Whether stored row `row` is still one of the dataset's (a record, or deleted pending).
    bool Known(std::uint32_t row) const;

    QPointer<TClientDataSet> FDataSet;
    /// A deque: a day of typed cells pushes tens of thousands of actions, which a vector would
    /// move whole each time it grows.
    std::deque<TAction> FActions;
    size_t FDone = 0;
    bool FRunning = false;
    /// An edit of the dataset's own under way: its rows as they were.
    TRowStates FEditBefore;
};
