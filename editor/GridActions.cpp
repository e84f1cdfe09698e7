/*
 * Gives the wallet grid its spreadsheet-style editing: undo and redo, copy, paste, fill down, the
 * value from above, one correction across many amounts, revert and deletion. Each is a key scoped
 * to the grid and also an entry at the top of the window's context menu. Each change goes through
 * FStack->Run with a name, the stored rows and the fields it touches, so it is one undoable step,
 * and SelectRestored selects what an undo or redo brings back. Grid rows are record indexes,
 * turned into stored rows with RowAt before writing, and grid columns become positions in the
 * shown columns for PasteParser. FTitles caches header titles by field index.
 */
#include "editor/GridActions.h"

#include "editor/BulkCorrectionDialog.h"
#include "editor/WalletCorrections.h"
#include "platform/dataset/ActionStack.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/GridSelection.h"
#include "platform/widgets/Hourglass.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <map>

namespace {

using WalletCorrections::Number;

// The count named in an action's label, singular only for exactly one: 1 gives "1 montant", 3
// gives "3 montants" through Number.
QString Amounts(qint64 n)
{
    return n == 1 ? QStringLiteral("1 montant") : QStringLiteral("%1 montants").arg(Number(n));
}

} // namespace

TGridActions::TGridActions(QWidget* window, TDBGrid* grid, TClientDataSet* wallets, QMenu* menu)
    : QObject(window), FWindow(window), FGrid(grid), FWallets(wallets), FStack(new TActionStack(wallets, this))
{
    setObjectName(QStringLiteral("GridActions"));
    // The stack's edits are named by NameOfEdit, from the rows' states before and after.
    FStack->NameOfEdit = [this](const TRowStates& before, const TRowStates& after) { return NameOfEdit(before, after); };
    // Cached titles come from the header, so a model reset or a header change drops them before
    // they can go stale.
    connect(FGrid->model(), &QAbstractItemModel::modelReset, this, [this] { FTitles.clear(); });
    connect(FGrid->model(), &QAbstractItemModel::headerDataChanged, this, [this] { FTitles.clear(); });
    // ranges the usual way: Shift, Ctrl, the row indicator, Ctrl+A
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // Each action is owned by this object and added to the grid so its keys work there, and its
    // slot runs wrapped in Guarded.
    const auto make = [this](const QString& text, QList<QKeySequence> keys, void (TGridActions::*slot)()) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        // the grid's keys while it has the focus: a cell being typed keeps its own
        action->setShortcutContext(Qt::WidgetShortcut);
        FGrid->addAction(action);
        connect(action, &QAction::triggered, this, Guarded([this, slot] { (this->*slot)(); }));
        return action;
    };
    ActionUndo = make(QStringLiteral("Annuler"), {QKeySequence(Qt::CTRL | Qt::Key_Z)}, &TGridActions::Undo);
    ActionRedo = make(QStringLiteral("Rétablir"), {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                      &TGridActions::Redo);
    ActionCopy = make(QStringLiteral("Copier"), {QKeySequence(Qt::CTRL | Qt::Key_C)}, &TGridActions::Copy);
    ActionPaste = make(QStringLiteral("Coller"), {QKeySequence(Qt::CTRL | Qt::Key_V)}, &TGridActions::Paste);
    ActionFillDown = make(QStringLiteral("Recopier vers le bas"), {QKeySequence(Qt::CTRL | Qt::Key_D)}, &TGridActions::FillDown);
    ActionSameAsAbove = make(QStringLiteral("Reprendre la valeur du dessus"), {QKeySequence(Qt::CTRL | Qt::Key_Apostrophe)},
                             &TGridActions::SameAsAbove);
    ActionCorrect = make(QStringLiteral("Corriger la sélection…"), {}, &TGridActions::CorrectSelection);
    ActionDelete = make(QStringLiteral("Supprimer"), {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, &TGridActions::DeleteSelection);
    // Entries go in front of the menu's existing first entry; with an empty menu, first is null
    // and insertActions appends.
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertActions(first, {ActionUndo, ActionRedo});
    menu->insertSeparator(first);
    menu->insertActions(first, {ActionCopy, ActionPaste, ActionFillDown, ActionSameAsAbove, ActionCorrect, ActionDelete});
    menu->insertSeparator(first);

    // the cell editors of the grid, to catch a block pasted into one of them
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Only line edits whose parent is the grid's viewport are filtered, which is where the
        // grid's cell editors sit; other line edits keep their own paste.
        if (auto* editor = qobject_cast<QLineEdit*>(now); editor && editor->parentWidget() == FGrid->viewport())
            editor->installEventFilter(this);
    });
    connect(FStack, &TActionStack::Changed, this, Guarded(this, &TGridActions::UpdateActions));
    // The entries follow the stack and also the dataset's change log, reset and state, since a
    // load or an edit outside the stack changes what can be done.
    for (auto signal : {&TClientDataSet::ChangeLogChanged, &TClientDataSet::Reset, &TClientDataSet::StateChanged})
        connect(wallets, signal, this, Guarded(this, &TGridActions::UpdateActions));
    // Run once now so the entries match the dataset from the start.
    UpdateActions();
}

bool TGridActions::eventFilter(QObject* watched, QEvent* event)
{
    // Only the paste key is handled here; every other event goes on to the editor.
    if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
        return QObject::eventFilter(watched, event);
    QString text = QGuiApplication::clipboard()->text();
    // Trailing line ends are dropped first, so one value copied with its newline, such as
    // "12,50\n", still pastes into the open cell as plain text.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    // A single value stays the editor's own paste; only text with a tab or a line break counts as
    // a block.
    if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r'))
        return QObject::eventFilter(watched, event);
    // the cell is abandoned as Esc does, then the block lands cell by cell from it
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(watched, &escape);
    // Queued so Paste runs after the Escape has closed the editor; returning true keeps the editor
    // from pasting the block itself.
    QMetaObject::invokeMethod(this, Guarded([this] { Paste(); }), Qt::QueuedConnection);
    return true;
}

// --- what the grid shows --------------------------------------------------------------------

std::vector<PasteParser::TColumn> TGridActions::Columns(const QList<int>& shown) const
{
    // One entry per shown column, in the order of shown.
    std::vector<PasteParser::TColumn> columns;
    const QAbstractItemModel* model = FGrid->model();
    for (const int c : shown) {
        PasteParser::TColumn column;
        column.Title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Editability is read from the flags of row 0, so with no rows every column counts as
        // read-only.
        column.Editable = model->rowCount() > 0 && model->flags(model->index(0, c)).testFlag(Qt::ItemIsEditable);
        // Amount columns carry their digits: Scale from the field's Size, and Precision falling
        // back to 18 when the field gives none.
        if (const TField* field = FGrid->GridModel()->FieldOfColumn(c); field && field->DataType() == TFieldType::FMTBcd) {
            column.Amount = true;
            column.Scale = field->Size();
            column.Precision = field->Precision() > 0 ? field->Precision() : 18;
        }
        columns.push_back(column);
    }
    return columns;
}

QString TGridActions::TitleOfField(int field) const
{
    // Answers from the cache, else the header text of the column showing the field, else the
    // field's name when no column shows it; the answer is cached either way.
    if (const auto known = FTitles.constFind(field); known != FTitles.cend())
        return *known;
    QString title = FWallets->Fields(field).FieldName();
    for (int c = 0; c < FGrid->model()->columnCount(); ++c)
        if (const TField* shown = FGrid->GridModel()->FieldOfColumn(c); shown && shown->Index() == field) {
            title = FGrid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            break;
        }
    FTitles.insert(field, title);
    return title;
}

QString TGridActions::NameOfEdit(const TRowStates& before, const TRowStates& after) const
{
    // deleted counts rows not deleted before but deleted after; rows counts rows with at least one
    // changed cell.
    qint64 deleted = 0, rows = 0;
    // the one field changed, -2 once there are several (named after a single cell only)
    int field = -1;
    for (size_t r = 0; r < before.Rows.size(); ++r) {
        deleted += !before.Deleted[r] && after.Deleted[r];
        bool changed = false;
        for (size_t c = 0; c < before.Fields.size(); ++c)
            if (before.Cell(r, c).Value != after.Cell(r, c).Value) {
                // Example: cells of field 3 change, so field becomes 3; a cell of field 5 then
                // changes and field becomes -2, which it stays.
                field = field == -1 || field == before.Fields[c] ? before.Fields[c] : -2;
                changed = true;
            }
        rows += changed;
    }
    // A deletion names the edit even when cells changed too; one changed row with one field gives
    // its title, anything else the wallet count.
    if (deleted > 0)
        return deleted == 1 ? QStringLiteral("supprimer le porte-monnaie") : QStringLiteral("supprimer %1 porte-monnaie").arg(Number(deleted));
    if (rows == 1 && field >= 0)
        return QStringLiteral("corriger « %1 »").arg(TitleOfField(field));
    return QStringLiteral("corriger %1").arg(WalletCorrections::Wallets(rows));
}

bool TGridActions::Ready() const
{
    // Each writing action checks this first. PostEditor comes last, so it runs only once the
    // wallets are loaded and the grid is editable and enabled, and a false result from it stops
    // the action.
    return FWallets->Active() && !FWallets->IsEmpty() && !FGrid->ReadOnly() && FGrid->isEnabled() && FGrid->PostEditor();
}

void TGridActions::UpdateActions()
{
    const bool open = FWallets->Active() && !FWallets->IsEmpty();
    const bool editable = open && !FGrid->ReadOnly();
    // Every dataset signal lands here; when this snapshot equals the last one the actions are left
    // untouched.
    TShown shown{open, editable, FStack->CanUndo(), FStack->CanRedo(), FStack->UndoName(), FStack->RedoName()};
    if (FShown == shown)
        return;
    FShown = std::move(shown);
    // Undo and redo follow the stack alone, Copy needs loaded wallets, and the editing entries
    // need an editable grid.
    ActionUndo->setEnabled(FStack->CanUndo());
    ActionRedo->setEnabled(FStack->CanRedo());
    ActionUndo->setText(FStack->CanUndo() ? QStringLiteral("Annuler : %1").arg(FStack->UndoName()) : QStringLiteral("Annuler"));
    ActionRedo->setText(FStack->CanRedo() ? QStringLiteral("Rétablir : %1").arg(FStack->RedoName()) : QStringLiteral("Rétablir"));
    ActionCopy->setEnabled(open);
    for (QAction* action : {ActionPaste, ActionFillDown, ActionSameAsAbove, ActionCorrect, ActionDelete})
        action->setEnabled(editable);
}

// --- undo and redo ----------------------------------------------------------------------------

void TGridActions::Undo()
{
    // Stops when the wallets are not open or PostEditor fails; otherwise what the stack restored
    // becomes the selection.
    if (!FWallets->Active() || !FGrid->PostEditor())
        return;
    TBusyCursor busy;
    if (const TRowStates* restored = FStack->Undo())
        SelectRestored(*restored);
}

void TGridActions::Redo()
{
    // Same guard as Undo.
    if (!FWallets->Active() || !FGrid->PostEditor())
        return;
    TBusyCursor busy;
    if (const TRowStates* restored = FStack->Redo())
        SelectRestored(*restored);
}

// What an undo or a redo put back is the new selection, as in a spreadsheet: the cells of the
// action, or whole rows for wallets that came back; the current cell on the first of them, in
// its column when the action had one column. Rows that went away leave the cursor where the
// dataset put it.
void TGridActions::SelectRestored(const TRowStates& restored)
{
    // Rows no longer in the dataset map to -1 and are dropped; the rest are sorted and made unique
    // so runs of neighbours can be found.
    std::vector<int> places = FWallets->RecIndexesOf(restored.Rows);
    places.erase(std::remove(places.begin(), places.end(), -1), places.end());
    if (places.empty())
        return;
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    const QAbstractItemModel* model = FGrid->model();
    QList<int> columns;
    // Keeps the columns showing a field of the action; an action with no fields matches none.
    for (int c = 0; c < model->columnCount(); ++c) {
        const TField* field = FGrid->GridModel()->FieldOfColumn(c);
        if (restored.Fields.empty() || (field && std::find(restored.Fields.begin(), restored.Fields.end(), field->Index()) != restored.Fields.end()))
            columns.append(c);
    }
    // Whole rows when no column matched or all did; an empty match then takes every column.
    const bool wholeRows = columns.isEmpty() || columns.size() == model->columnCount();
    if (columns.isEmpty())
        for (int c = 0; c < model->columnCount(); ++c)
            columns.append(c);
    QItemSelection selection;
    // Each run of consecutive rows crossed with each run of consecutive columns makes one
    // rectangle. Example: places {2,3,7} and columns {1,2,4} give rows 2–3 × columns 1–2, rows 2–3
    // × column 4, row 7 × columns 1–2 and row 7 × column 4.
    for (size_t first = 0; first < places.size();) {
        size_t last = first;
        while (last + 1 < places.size() && places[last + 1] == places[last] + 1)
            ++last;
        for (qsizetype c = 0; c < columns.size();) {
            qsizetype d = c;
            while (d + 1 < columns.size() && columns[d + 1] == columns[d] + 1)
                ++d;
            selection.select(model->index(places[first], columns[c]), model->index(places[last], columns[d]));
            c = d + 1;
        }
        first = last + 1;
    }
    // The current cell goes to the action's first column, or for whole rows stays in the column
    // already current when that index is valid.
    const int column = !wholeRows ? columns.front() : FGrid->currentIndex().isValid() ? FGrid->currentIndex().column() : columns.front();
    // NoUpdate moves the current cell without touching the selection; the next line then replaces
    // the whole selection.
    FGrid->selectionModel()->setCurrentIndex(model->index(places.front(), column), QItemSelectionModel::NoUpdate);
    FGrid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TGridActions::Clear()
{
    // Needed when the loaded values change under the stack, as after conflicts are settled, since
    // an undo would then put back the former values.
    FStack->Clear();
}

void TGridActions::RevertCurrent()
{
    // RecNo counts from 1; below 1 no record is current.
    if (!FWallets->Active() || FWallets->IsEmpty() || FWallets->RecNo() < 1)
        return;
    FWallets->Cancel();
    const std::uint32_t row = FWallets->RowAt(FWallets->RecNo() - 1);
    // The row and every writable field go to the stack, so the revert is one undoable step.
    FStack->Run(QStringLiteral("annuler la correction d'un porte-monnaie"), {row}, FWallets->WritableFields(), [this] { FWallets->RevertRecord(); });
}

void TGridActions::CancelAll()
{
    if (!FWallets->Active())
        return;
    // CheckBrowseMode runs before the change log is read; every row with a change is handed to the
    // stack so an undo can bring them all back.
    FWallets->CheckBrowseMode();
    std::vector<std::uint32_t> rows;
    for (const auto& [row, change] : FWallets->ChangeLog())
        rows.push_back(row);
    TBusyCursor busy;
    FStack->Run(QStringLiteral("annuler toutes les corrections"), std::move(rows), FWallets->WritableFields(), [this] { FWallets->CancelUpdates(); });
}

// --- the clipboard ------------------------------------------------------------------------------

void TGridActions::Copy()
{
    if (!FWallets->Active() || FWallets->IsEmpty())
        return;
    TBusyCursor busy;
    const GridSelection::TBlock block = GridSelection::Selected(*FGrid);
    // An empty selection leaves the clipboard as it was.
    if (block.Rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setMimeData(GridSelection::MimeData(*FGrid, block));
}

// Each target holds a record index and a position in shown; it becomes a stored row and a field,
// grouped by field, so each field gets one WriteRows call within one undoable step. Example:
// (record 4, A), (record 4, B), (record 5, A) give A → records 4 and 5, B → record 4, with the
// rows of records 4, 4 and 5 handed to the stack.
void TGridActions::Write(const QString& name, const std::vector<PasteParser::TTarget>& targets, const QList<int>& shown)
{
    // one write per column, one action for all
    std::map<int, std::pair<std::vector<std::uint32_t>, std::vector<QVariant>>> byField;
    std::vector<std::uint32_t> rows;
    std::vector<int> fields;
    rows.reserve(targets.size());
    for (const PasteParser::TTarget& target : targets) {
        const int field = FGrid->GridModel()->FieldOfColumn(shown[target.Column])->Index();
        auto& [fieldRows, values] = byField[field];
        const std::uint32_t row = FWallets->RowAt(target.Row);
        fieldRows.push_back(row);
        values.push_back(target.Value);
        rows.push_back(row);
    }
    // The map yields the fields in ascending order.
    for (const auto& entry : byField)
        fields.push_back(entry.first);
    FStack->Run(name, std::move(rows), fields, [&] {
        for (const auto& [field, write] : byField)
            FWallets->WriteRows(write.first, {field}, write.second);
    });
}

void TGridActions::Paste()
{
    if (!Ready())
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A clipboard with no text is split as an empty string.
    const QList<QStringList> block = PasteParser::Split(data && data->hasText() ? data->text() : QString());
    const QList<int> shown = GridSelection::ShownColumns(*FGrid);
    const std::vector<PasteParser::TColumn> columns = Columns(shown);
    const GridSelection::TBlock selected = GridSelection::Selected(*FGrid);
    PasteParser::TPlan plan;
    // One value over several selected cells fills each selected cell with it; each cell is a
    // record index and a position among the shown columns.
    if (block.size() == 1 && block.front().size() == 1 && selected.CellCount() > 1) {
        std::vector<std::pair<int, int>> cells;
        for (qsizetype r = 0; r < selected.Rows.size(); ++r)
            for (qsizetype c = 0; c < selected.Columns.size(); ++c)
                if (selected.IsSelected(r, c))
                    cells.emplace_back(selected.Rows[r], int(shown.indexOf(selected.Columns[c])));
        plan = PasteParser::Fill(block.front().front(), columns, cells);
    } else {
        // from the current cell, or from the first cell of the range it belongs to
        QModelIndex start = FGrid->currentIndex();
        // A current cell inside a multi-cell selection makes the paste start from the selection's
        // first row and first column.
        if (selected.CellCount() > 1 && FGrid->selectionModel()->isSelected(start))
            start = FGrid->model()->index(selected.Rows.first(), selected.Columns.first());
        if (!start.isValid())
            return;
        // Place lays the block out from start, given the grid's row count and the start column's
        // position in shown.
        plan = PasteParser::Place(block, columns, FGrid->model()->rowCount(), start.row(), int(shown.indexOf(start.column())));
        if (plan.Error.isEmpty() && !plan.Targets.empty()) {
            // the block pasted is the new selection, as in a spreadsheet
            const QModelIndex from = FGrid->model()->index(plan.Targets.front().Row, shown[plan.Targets.front().Column]);
            const QModelIndex to = FGrid->model()->index(plan.Targets.back().Row, shown[plan.Targets.back().Column]);
            TBusyCursor busy;
            Write(QStringLiteral("coller %1").arg(Amounts(qint64(plan.Targets.size()))), plan.Targets, shown);
            FGrid->selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    // Reached by the fill, or by a Place plan that failed or placed nothing; an error is shown and
    // nothing is written.
    if (!plan.Error.isEmpty()) {
        Dialogs::Error(FWindow, plan.Error);
        return;
    }
    TBusyCursor busy;
    Write(QStringLiteral("coller %1").arg(Amounts(qint64(plan.Targets.size()))), plan.Targets, shown);
}

// --- the same correction on many wallets ---------------------------------------------------------

void TGridActions::FillDown()
{
    if (!Ready())
        return;
    const GridSelection::TBlock selected = GridSelection::Selected(*FGrid);
    // With fewer than two selected rows there is nothing below to fill, so the value from the row
    // above is taken instead.
    if (selected.Rows.size() < 2) {
        SameAsAbove();
        return;
    }
    const QList<int> shown = GridSelection::ShownColumns(*FGrid);
    const std::vector<PasteParser::TColumn> columns = Columns(shown);
    std::vector<PasteParser::TTarget> targets;
    // In each editable column, the first selected cell is the source and each later selected cell
    // in that column takes its value. Example: rows 3, 4 and 6 selected, row 3 holding 10, gives
    // 10 to rows 4 and 6, named "recopier vers le bas 2 montants".
    for (qsizetype c = 0; c < selected.Columns.size(); ++c) {
        const int position = int(shown.indexOf(selected.Columns[c]));
        if (!columns[size_t(position)].Editable)
            continue;
        qsizetype first = 0;
        while (first < selected.Rows.size() && !selected.IsSelected(first, c))
            ++first;
        if (first == selected.Rows.size())
            continue;
        const int field = FGrid->GridModel()->FieldOfColumn(selected.Columns[c])->Index();
        const QVariant value = FWallets->ValueAt(selected.Rows[first], field);
        for (qsizetype r = first + 1; r < selected.Rows.size(); ++r)
            if (selected.IsSelected(r, c))
                targets.push_back({selected.Rows[r], position, value});
    }
    if (targets.empty())
        return;
    TBusyCursor busy;
    Write(QStringLiteral("recopier vers le bas %1").arg(Amounts(qint64(targets.size()))), targets, shown);
}

void TGridActions::SameAsAbove()
{
    if (!Ready())
        return;
    const QModelIndex current = FGrid->currentIndex();
    // Row 0 has no row above it, and a cell that is not editable is left alone.
    if (!current.isValid() || current.row() == 0 || !(current.flags() & Qt::ItemIsEditable))
        return;
    const QList<int> shown = GridSelection::ShownColumns(*FGrid);
    const int field = FGrid->GridModel()->FieldOfColumn(current.column())->Index();
    // One target: the current cell takes the same field's value from the record just above.
    Write(QStringLiteral("reprendre la valeur du dessus (« %1 »)").arg(TitleOfField(field)),
          {{current.row(), int(shown.indexOf(current.column())), FWallets->ValueAt(current.row() - 1, field)}}, shown);
}

void TGridActions::CorrectSelection()
{
    if (!Ready())
        return;
    const QList<int> shown = GridSelection::ShownColumns(*FGrid);
    const std::vector<PasteParser::TColumn> columns = Columns(shown);
    QList<TBulkCorrectionDialog::TColumn> choices;
    QList<int> choiceColumns;
    int offered = 0;
    // Only editable amount columns are offered; the one holding the current cell is preselected,
    // else the first.
    for (size_t p = 0; p < columns.size(); ++p) {
        if (!columns[p].Editable || !columns[p].Amount)
            continue;
        if (shown[qsizetype(p)] == FGrid->currentIndex().column())
            offered = int(choices.size());
        choices.append({columns[p].Title, columns[p].Scale, columns[p].Precision});
        choiceColumns.append(shown[qsizetype(p)]);
    }
    const std::vector<int> rows = GridSelection::SelectedRows(*FGrid);
    if (choices.isEmpty() || rows.empty())
        return;
    TBulkCorrectionDialog dialog(int(rows.size()), choices, offered, FWindow);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QVariant amount;
    // A false answer from Amount leaves every wallet unchanged.
    if (!dialog.Amount(&amount))
        return;
    // The index of the chosen entry is mapped back to its grid column.
    Correct(rows, choiceColumns[dialog.ColumnIndex()], dialog.Operation(), amount);
}

void TGridActions::Correct(const std::vector<int>& rows, int column, TBulkCorrectionDialog::TOperation operation, const QVariant& amount)
{
    const std::vector<PasteParser::TColumn> columns = Columns({column});
    const PasteParser::TColumn& choice = columns.front();
    const TField* target = FGrid->GridModel()->FieldOfColumn(column);
    // The column must be an editable amount column with a field, else nothing changes.
    if (!choice.Editable || !choice.Amount || !target)
        return;
    const int field = target->Index();
    const QString preview = TBulkCorrectionDialog::PreviewLine(int(rows.size()), choice.Title, operation, amount);
    TBusyCursor busy;
    std::vector<std::uint32_t> stored;
    std::vector<QVariant> values;
    stored.reserve(rows.size());
    values.reserve(rows.size());
    // Every new value is computed before any is written, so one result out of range stops the
    // whole correction with nothing changed.
    for (const int r : rows) {
        const std::uint32_t row = FWallets->RowAt(r);
        const auto value = TBulkCorrectionDialog::Apply(operation, FWallets->ValueAt(r, field), amount, choice.Scale, choice.Precision);
        if (!value) {
            // The digits allowed before the comma are Precision minus Scale, so precision 18 and
            // scale 2 allow 16; the preview's text after its first " : " names the operation.
            Dialogs::Error(FWindow, QStringLiteral("%1 : « %2 » sortirait des limites de la colonne (au plus %3 chiffres avant la virgule). "
                                                   "Rien n'a été corrigé.")
                                        .arg(WalletCorrections::DescribeWallet(*FWallets, row), preview.section(QStringLiteral(" : "), 1))
                                        .arg(choice.Precision - choice.Scale));
            return;
        }
        stored.push_back(row);
        values.push_back(*value);
    }
    // All the new values go in through one WriteRows call, as one undoable step.
    FStack->Run(QStringLiteral("corriger %1").arg(preview), stored, {field}, [&] { FWallets->WriteRows(stored, {field}, values); });
}

// --- deletion ---------------------------------------------------------------------------------------

void TGridActions::DeleteSelection()
{
    if (!Ready())
        return;
    std::vector<int> rows = GridSelection::SelectedRows(*FGrid);
    // A selection of one row or none deletes the current record, whose index is RecNo minus 1.
    if (rows.size() <= 1)
        rows = {FWallets->RecNo() - 1};
    const QString question = rows.size() == 1 ? QStringLiteral("Supprimer l'enregistrement ?")
                                               : QStringLiteral("Supprimer les %1 porte-monnaie sélectionnés ?").arg(Number(qint64(rows.size())));
    // The question is asked only when the grid's ConfirmDelete is set.
    if (FGrid->ConfirmDelete && !Dialogs::Confirm(FWindow, question))
        return;
    std::vector<std::uint32_t> stored;
    for (const int r : rows)
        stored.push_back(FWallets->RowAt(r));
    const QString name = stored.size() == 1 ? QStringLiteral("supprimer le porte-monnaie")
                                            : QStringLiteral("supprimer %1 porte-monnaie").arg(Number(qint64(stored.size())));
    TBusyCursor busy;
    // No fields go to the stack for a deletion, so SelectRestored selects whole rows when an undo
    // brings the wallets back.
    FStack->Run(name, stored, {}, [&] { FWallets->DeleteRows(stored); });
}
