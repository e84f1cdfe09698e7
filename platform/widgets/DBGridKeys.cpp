// The grid's keys, as in a spreadsheet: Enter commits the cell and moves down, Tab goes from
// one editable cell to the next (the read-only columns are only read), Ctrl+Tab and
// Ctrl+Shift+Tab leave the grid, and a refused text comes back in its cell to be corrected.
#include "platform/widgets/DBGrid.h"

#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsTab(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

} // namespace

QModelIndex TDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if ((action != MoveNext && action != MovePrevious) || !current.isValid() || ReadOnly())
        return QTableView::moveCursor(action, modifiers);
    // the next editable cell in reading order, round the end; none: the view's own move
    const int rows = FModel->rowCount(), columns = FModel->columnCount();
    const int cells = rows * columns;
    const int start = current.row() * columns + current.column();
    for (int step = 1; step <= cells; ++step) {
        const int at = ((action == MoveNext ? start + step : start - step) % cells + cells) % cells;
        const QModelIndex candidate = FModel->index(at / columns, at % columns);
        if ((FModel->flags(candidate) & Qt::ItemIsEditable) && !isColumnHidden(candidate.column()))
            return candidate;
        // a row has the same editable columns as the others: past one row, there is none
        if (step > columns && at % columns == current.column())
            break;
    }
    return QTableView::moveCursor(action, modifiers);
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Enter commits the cell (SubmitModelCache): the record below becomes current, as in a
    // spreadsheet; a refused text stays where it was typed
    const bool moveDown = hint == QAbstractItemDelegate::SubmitModelCache && !FDelegate->LastRefused();
    QTableView::closeEditor(editor, moveDown ? QAbstractItemDelegate::NoHint : hint);
    if (moveDown) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.row() + 1 < FModel->rowCount())
            setCurrentIndex(FModel->index(current.row() + 1, current.column()));
    }
}

bool TDBGrid::HandleGridKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (IsTab(event->key()) && mods.testFlag(Qt::ControlModifier)) {
        event->accept();
        LeaveGrid(event->key() == Qt::Key_Tab && !mods.testFlag(Qt::ShiftModifier));
        return true;
    }
    if (state() == QAbstractItemView::EditingState)
        return false;
    if (IsEnter(event->key()) && mods == Qt::NoModifier) {
        event->accept();
        ErrorGuard::Run([this] {
            const QModelIndex current = currentIndex();
            if (current.isValid() && current.row() + 1 < FModel->rowCount())
                setCurrentIndex(FModel->index(current.row() + 1, current.column()));
        });
        return true;
    }
    // a key typed in a column that is only read: the operator hears why nothing changes (the
    // key still searches the column by its first letters)
    const QModelIndex current = currentIndex();
    if (!ReadOnly() && current.isValid() && !event->text().isEmpty() && event->text()[0].isPrint()
        && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && !(FModel->flags(current) & Qt::ItemIsEditable))
        emit ReadOnlyKey(current.column());
    return false;
}

void TDBGrid::LeaveGrid(bool forwards)
{
    if (state() == QAbstractItemView::EditingState && !PostEditor())
        return;
    // the window's focus chain, not the grid's own Tab, which stays among the cells
    QWidget::focusNextPrevChild(forwards);
}

void TDBGrid::ReportRefusedText(const QModelIndex& index, const QString& text, const QString& message)
{
    const QPersistentModelIndex cell(index);
    QMetaObject::invokeMethod(this, Guarded([this, cell, text, message] {
        Dialogs::Error(this, message);
        if (!cell.isValid() || !(FModel->flags(cell) & Qt::ItemIsEditable))
            return;
        setCurrentIndex(cell);
        edit(cell);
        if (auto* line = qobject_cast<QLineEdit*>(FDelegate->CurrentEditor())) {
            line->setText(text);
            line->selectAll();
        }
    }), Qt::QueuedConnection);
}

bool TDBGridDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Tab in a cell being typed leaves the grid instead of going to the next cell
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsTab(key->key()) && key->modifiers().testFlag(Qt::ControlModifier)) {
            const bool forwards = key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier);
            ErrorGuard::Run([this, forwards] { FGrid->LeaveGrid(forwards); });
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
