#include "platform/widgets/DBGrid.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/RowIndicatorHeader.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), FModel(new TDBGridModel(this)), FDelegate(new TDBGridDelegate(this))
{
    setModel(FModel);
    setItemDelegate(FDelegate);
    setVerticalHeader(new TRowIndicatorHeader(this));
    // The titles get a selection of their own, always empty: painting a title, the header asks
    // whether the columns beside it are wholly selected, which reads every row of a selected
    // range (a second and more at a million wallets after Ctrl+A). A title click still selects
    // through the grid's own selection.
    horizontalHeader()->setSelectionModel(new QItemSelectionModel(FModel, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, Guarded([this](int column) {
        const QList<TDBGridColumn>& columns = FModel->Columns();
        if (column >= 0 && column < columns.size())
            emit TitleClick(column, columns[column].FieldName);
        else if (TField* field = FModel->FieldOfColumn(column))
            emit TitleClick(column, field->FieldName());
    }));
    connect(FModel, &TDBGridModel::CurrentRowChanged, this, Guarded(this, &TDBGrid::OnDataSetCurrentChanged));
    connect(FModel, &TDBGridModel::IndicatorChanged, verticalHeader()->viewport(), qOverload<>(&QWidget::update));
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (currentIndex().isValid())
            FColumnBeforeReset = currentIndex().column();
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, Guarded([this] {
        ApplyColumnWidths();
        if (TClientDataSet* ds = FModel->DataSet(); ds && ds->Active())
            OnDataSetCurrentChanged(ds->RecNo() - 1);
    }));
}

void TDBGrid::SetDataSource(TDataSource* source)
{
    FSource = source;
    FModel->SetDataSource(source);
}

void TDBGrid::SetColumns(const QList<TDBGridColumn>& columns)
{
    FModel->SetColumns(columns);
    ApplyColumnWidths();
}

void TDBGrid::SetReadOnly(bool readOnly)
{
    FModel->ReadOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

void TDBGrid::ApplyColumnWidths()
{
    const QList<TDBGridColumn>& columns = FModel->Columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].Width >= 0)
            setColumnWidth(c, columns[c].Width);
}

void TDBGrid::OnDataSetCurrentChanged(int row)
{
    if (FSyncing)
        return;
    FSyncing = true;
    if (row < 0) {
        setCurrentIndex(QModelIndex());
    } else {
        const int column = currentIndex().isValid() ? currentIndex().column()
                                                    : std::clamp(FColumnBeforeReset, 0, std::max(0, FModel->columnCount() - 1));
        const QModelIndex index = FModel->index(row, column);
        const bool moves = index != currentIndex();
        setCurrentIndex(index);
        // a view that shows a new current cell scrolls to it by itself
        if (!moves || !hasAutoScroll() || !isVisible())
            scrollTo(index);
    }
    FSyncing = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (FSyncing || !current.isValid())
        return;
    TClientDataSet* ds = FModel->DataSet();
    if (!ds || !ds->Active() || current.row() == ds->RecNo() - 1)
        return;
    FSyncing = true;
    try {
        ds->SetRecNo(current.row() + 1);
    } catch (...) {
        // nothing may leave through the selection model: the record stays where it was, and
        // the operator hears why once the selection has settled
        ReportRefusedInput(std::current_exception());
    }
    FSyncing = false;
    if (current.row() != ds->RecNo() - 1)
        QMetaObject::invokeMethod(this, Guarded([this] {
            if (TClientDataSet* now = FModel->DataSet(); now && now->Active())
                OnDataSetCurrentChanged(now->RecNo() - 1);
        }), Qt::QueuedConnection);
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Every move of the current cell asks whether it opens an editor. Here it never does (and
    // no click waits to open one), but the view would first build the delegate's whole style
    // option to offer it an event there is none of: at each cell typed or scrolled past.
    if (trigger == CurrentChanged && !event && !(editTriggers() & (CurrentChanged | SelectedClicked)))
        return false;
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::verticalScrollbarValueChanged(int value)
{
    // The view looks where the mouse is to move the hover to the row now under it, which asks
    // the windowing system at every scroll step; a mouse elsewhere hovers nothing here. The
    // rows are all there (nothing to fetch at the end).
    if (viewport()->underMouse())
        QTableView::verticalScrollbarValueChanged(value);
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // Rows all of one height, none hidden or moved: the first row shown when a row below the
    // page is brought to its bottom is a division, which the view finds by going up the page
    // row by row (a page at each typed cell when the cursor jumps). The view then only has the
    // columns to see to.
    const QHeaderView* rows = verticalHeader();
    if (hint == EnsureVisible && index.isValid() && verticalScrollMode() == ScrollPerItem && rows->count() > 0
        && rows->sectionResizeMode(0) == QHeaderView::Fixed && !rows->sectionsHidden() && !rows->sectionsMoved()) {
        const int height = rows->sectionSize(index.row());
        const int page = viewport()->height();
        const int top = rowViewportPosition(index.row());
        if (height > 0 && height <= page && top >= 0 && top + height > page) {
            const int above = std::min(index.row(), std::max(0, page / height - 1));
            verticalScrollBar()->setValue(index.row() - above);
        }
    }
    QTableView::scrollTo(index, hint);
}

bool TDBGrid::PostEditor()
{
    if (QWidget* editor = FDelegate->CurrentEditor(); editor && state() == QAbstractItemView::EditingState) {
        commitData(editor);
        const bool refused = FDelegate->LastRefused();
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (refused)
            return false;
    }
    if (TClientDataSet* ds = FModel->DataSet(); ds && ds->Active())
        ds->CheckBrowseMode();
    return true;
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier && state() != QAbstractItemView::EditingState) {
        event->accept();
        ErrorGuard::Run([this] {
            TClientDataSet* ds = FModel->DataSet();
            if (!ReadOnly() && ds && ds->Active() && !ds->IsEmpty()) {
                if (!ConfirmDelete || Dialogs::Confirm(this, QStringLiteral("Supprimer l'enregistrement ?")))
                    ds->Delete();
            }
        });
        return;
    }
    if (HandleGridKey(event))
        return;
    // moving, and typing into a cell, reach the dataset
    ErrorGuard::Run([this, event] { QTableView::keyPressEvent(event); });
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    ErrorGuard::Run([this, event] {
        QTableView::mouseDoubleClickEvent(event);
        if (indexAt(event->position().toPoint()).isValid())
            emit DblClick();
    });
}

void TDBGrid::ReportRefusedInput(const QString& message)
{
    // after the editor has closed, not from inside the commit
    QMetaObject::invokeMethod(this, Guarded([this, message] { Dialogs::Error(this, message); }), Qt::QueuedConnection);
}

void TDBGrid::ReportRefusedInput(std::exception_ptr error)
{
    QMetaObject::invokeMethod(this, Guarded([error] { std::rethrow_exception(error); }), Qt::QueuedConnection);
}

TDBGridDelegate::TDBGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

QWidget* TDBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    const TField* field = FGrid->GridModel()->FieldOfColumn(index.column());
    if (field && (field->DataType() == TFieldType::FMTBcd || field->DataType() == TFieldType::Integer))
        editor->setAlignment(Qt::AlignRight);
    if (field && field->DataType() == TFieldType::String && field->Size() > 0)
        editor->setMaxLength(field->Size());
    FEditor = editor;
    FLastRefused = false;
    return editor;
}

void TDBGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = static_cast<QLineEdit*>(editor);
    // typing into a cell replaces its text; F2 and double click edit the text in place
    if (line->text().isEmpty())
        line->setText(index.data(Qt::EditRole).toString());
}

void TDBGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const QString text = static_cast<QLineEdit*>(editor)->text();
    FLastRefused = false;
    if (text == index.data(Qt::EditRole).toString())
        return;
    TField* field = FGrid->GridModel()->FieldOfColumn(index.column());
    if (!field)
        return;
    QVariant value = text;
    if (field->DataType() == TFieldType::FMTBcd) {
        if (text.trimmed().isEmpty()) {
            value = QVariant();
        } else {
            const auto amount = TBcd::Parse(text, field->Size(), field->Precision());
            if (!amount) {
                FLastRefused = true;
                FGrid->ReportRefusedText(index, text,
                    QStringLiteral("« %1 » n'est pas un montant valide pour « %2 » : un montant s'écrit avec au plus %3 chiffres "
                                   "avant la virgule et %4 après (par exemple 12,50). La valeur précédente est conservée.")
                        .arg(text, index.model()->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString())
                        .arg(field->Precision() - field->Size())
                        .arg(field->Size()));
                return;
            }
            value = QVariant::fromValue(*amount);
        }
    }
    try {
        model->setData(index, value, Qt::EditRole);
    } catch (...) {
        FLastRefused = true;
        FGrid->ReportRefusedInput(std::current_exception());
    }
}

void TDBGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (FEditor == editor)
        FEditor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}
