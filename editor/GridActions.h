#pragma once

#include "editor/BulkCorrectionDialog.h"
#include "editor/PasteParser.h"
#include "platform/dataset/RowStates.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class TActionStack;
class TClientDataSet;
class TDBGrid;

/// What the wallet grid does at spreadsheet speed, for the window that owns it: copy and paste
/// of blocks, fill down, the value of the wallet above, one correction over a selection,
/// deletion of the selected wallets, and the undo and redo of every one of them as actions.
/// The actions sit on the grid (their keys while it has the focus) and at the head of the
/// window's grid menu.
class TGridActions : public QObject {
    Q_OBJECT
public:
    TGridActions(QWidget* window, TDBGrid* grid, TClientDataSet* wallets, QMenu* menu);

    TActionStack& Stack() const { return *FStack; }

    QAction* ActionUndo;
    QAction* ActionRedo;
    QAction* ActionCopy;
    QAction* ActionPaste;
    QAction* ActionFillDown;
    QAction* ActionSameAsAbove;
    QAction* ActionCorrect;
    QAction* ActionDelete;

    void Undo();
    void Redo();
    /// The selected block on the clipboard, as text and as an HTML table.
    void Copy();
    /// The clipboard's block from the current cell (the selection's first cell) on, or its one
    /// value into every editable cell of the selection: all or nothing, one action.
    void Paste();
    /// Each selected column takes the value of its first selected row down the selection (one
    /// row selected: the value of the row above).
    void FillDown();
    /// The current cell takes the value of the cell above.
    void SameAsAbove();
    /// « Corriger la sélection… »
    void CorrectSelection();
    /// The correction of grid `rows` in grid `column`, as one action: refused whole, with the
    /// wallet named, when one result would not fit the column.
    void Correct(const std::vector<int>& rows, int column, TBulkCorrectionDialog::TOperation operation, const QVariant& amount);
    /// The selected wallets deleted after one question.
    void DeleteSelection();
    /// The current wallet back to its loaded values, as an action.
    void RevertCurrent();
    /// Every correction dropped, as an action (the caller has asked).
    void CancelAll();
    /// The actions forgotten: what they changed was written or settled otherwise.
    void Clear();

protected:
    /// A block of several cells pasted into a cell being typed is pasted into the grid instead.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectRestored(const TRowStates& restored);
    std::vector<PasteParser::TColumn> Columns(const QList<int>& shown) const;
    /// Writes the targets (grid rows, positions among `shown`) as the action `name`.
    void Write(const QString& name, const std::vector<PasteParser::TTarget>& targets, const QList<int>& shown);
    /// Whether the grid may take a correction now; a cell being typed is posted first.
    bool Ready() const;
    QString TitleOfField(int field) const;
    QString NameOfEdit(const TRowStates& before, const TRowStates& after) const;
    void UpdateActions();

    QPointer<QWidget> FWindow;
    TDBGrid* FGrid;
    TClientDataSet* FWallets;
    TActionStack* FStack;
    /// What the actions last showed: a typed cell tells them four times over.
    struct TShown {
        bool Open = false, Editable = false, CanUndo = false, CanRedo = false;
        QString Undo, Redo;
        bool operator==(const TShown&) const = default;
    };
    std::optional<TShown> FShown;
    /// Column titles by field, for the names of the actions (one a typed cell); forgotten
    /// when the grid's columns change.
    mutable QHash<int, QString> FTitles;
};
