#pragma once

#include "platform/widgets/DBGridModel.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <exception>

#include "platform/dataset/DataSource.h"

/// The data grid: a table over a data source, whose selected row is the dataset's current
/// record and back. Amount cells are edited as text and must hold an amount of the field's
/// size; other input is refused with a message and the cell keeps its value. Ctrl+Delete
/// deletes the current record after confirmation.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return FSource; }
    void SetColumns(const QList<TDBGridColumn>& columns);
    TDBGridModel* GridModel() const { return FModel; }

    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return FModel->ReadOnly; }
    bool ConfirmDelete = true;

    /// Commits the cell being edited, if any, then posts the record. False when the text
    /// typed was refused (the operator has been told why).
    bool PostEditor();

    using QTableView::edit;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    /// A column title was clicked.
    void TitleClick(int column, const QString& fieldName);
    /// A double click on a record.
    void DblClick();
    /// A key was typed in a column that cannot be corrected.
    void ReadOnlyKey(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void verticalScrollbarValueChanged(int value) override;
    // keys of a spreadsheet (DBGridKeys.cpp): Enter moves down, Tab goes from one editable
    // cell to the next, Ctrl+Tab leaves the grid
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    /// Handles the keys above; false for the others.
    bool HandleGridKey(QKeyEvent* event);

private:
    friend class TDBGridDelegate;
    void ApplyColumnWidths();
    void OnDataSetCurrentChanged(int row);
    /// Shows why an edit or a move was refused, once control is back in the event loop.
    void ReportRefusedInput(const QString& message);
    void ReportRefusedInput(std::exception_ptr error);
    /// Shows why, then opens the cell's editor again on the text typed, selected.
    void ReportRefusedText(const QModelIndex& index, const QString& text, const QString& message);
    /// Moves the focus out of the grid, to the next control or the previous one.
    void LeaveGrid(bool forwards);

    TDBGridModel* FModel;
    class TDBGridDelegate* FDelegate;
    QPointer<TDataSource> FSource;
    bool FSyncing = false;
    /// The current cell's last column before the rows were rebuilt, which the view forgets
    /// (and has none while no row is left).
    int FColumnBeforeReset = 0;
};

/// Edits cells as text and converts exactly, refusing what the field cannot hold.
class TDBGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDBGridDelegate(TDBGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    /// A text that holds in its cell as the style draws it, laid out once instead of three times
    /// (DBGridPaint.cpp).
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* CurrentEditor() const { return FEditor; }
    /// Whether the last text committed was refused.
    bool LastRefused() const { return FLastRefused; }

private:
    TDBGrid* FGrid;
    mutable QPointer<QWidget> FEditor;
    mutable bool FLastRefused = false;
};
