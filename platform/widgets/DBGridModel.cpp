/*
 * Adapts a client dataset, reached through a data source, to a Qt table model: one row per record,
 * and one column per configured column or, with none configured, per field. SetDataSource links
 * the source's DataSetChanged to Attach. Attach resets the model, drops the old dataset's
 * connections and turns the new dataset's reset, insert, remove, record and change-log signals
 * into the matching model notifications, in the order the dataset sends them. Cells read their
 * text and change marks from the dataset by row, and an edit moves the dataset's cursor to the
 * row, then edits, sets and posts one field. The field behind each column is cached until the
 * dataset or its fields generation changes.
 */
#include "platform/widgets/DBGridModel.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/ErrorGuard.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TDBGridModel::SetDataSource(TDataSource* source)
{
    // The old source is disconnected so that its DataSetChanged no longer reattaches this model; a
    // null source leaves the model empty after Attach.
    if (FSource)
        disconnect(FSource, nullptr, this, nullptr);
    FSource = source;
    if (FSource)
        connect(FSource, &TDataSource::DataSetChanged, this, Guarded(this, &TDBGridModel::Attach));
    Attach();
}

TClientDataSet* TDBGridModel::DataSet() const
{
    return FDataSet;
}

void TDBGridModel::Attach()
{
    // The whole switch sits inside one reset, so a view never counts the old dataset's rows
    // against the new one's columns.
    beginResetModel();
    // The old dataset's connections go first; otherwise its signals would still drive begin and
    // end calls on this model.
    for (const auto& c : FConnections)
        disconnect(c);
    FConnections.clear();
    FDataSet = FSource ? FSource->DataSet() : nullptr;
    // Clearing the cache key makes the next FieldOfColumn look up every column's field again.
    FColumnFieldsOf = nullptr;
    if (TClientDataSet* ds = FDataSet) {
        // Each pair of dataset signals maps one to one onto a begin and end call of the model, so
        // their balance depends on the dataset sending both halves of each pair.
        FConnections << connect(ds, &TClientDataSet::AboutToReset, this, Guarded([this] { beginResetModel(); }));
        FConnections << connect(ds, &TClientDataSet::Reset, this, Guarded([this] { endResetModel(); }));
        FConnections << connect(ds, &TClientDataSet::RecordChanged, this, Guarded([this](int row) {
            // A negative row means no record, and nothing is refreshed.
            if (row >= 0)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }));
        FConnections << connect(ds, &TClientDataSet::AboutToRemoveRecord, this, Guarded([this](int row) { beginRemoveRows({}, row, row); }));
        FConnections << connect(ds, &TClientDataSet::RecordRemoved, this, Guarded([this] { endRemoveRows(); }));
        FConnections << connect(ds, &TClientDataSet::AboutToInsertRecord, this, Guarded([this](int row) { beginInsertRows({}, row, row); }));
        FConnections << connect(ds, &TClientDataSet::RecordInserted, this, Guarded([this] { endInsertRows(); }));
        FConnections << connect(ds, &TClientDataSet::CurrentChanged, this, Guarded(this, &TDBGridModel::OnCurrentChanged));
        // the row indicator is no header data a view lays out again: its grid repaints it
        FConnections << connect(ds, &TClientDataSet::StateChanged, this, Guarded([this] { emit IndicatorChanged(); }));
        // marks of pending values come and go with the change log (a commit clears them all)
        FConnections << connect(ds, &TClientDataSet::ChangeLogChanged, this, Guarded([this] {
            // With no rows, index(rowCount() - 1, …) would be invalid, so only the indicator is
            // refreshed.
            if (rowCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole, Qt::BackgroundRole, Qt::ToolTipRole});
            emit IndicatorChanged();
        }));
        // RecNo counts from 1 and rows from 0, so record 1 is row 0; a closed dataset has no
        // current row (-1).
        FCurrentRow = ds->Active() ? ds->RecNo() - 1 : -1;
    }
    endResetModel();
}

void TDBGridModel::OnCurrentChanged(int row)
{
    // The row is stored before the signals, so headerData called from their slots already marks
    // the new row.
    FCurrentRow = row;
    emit IndicatorChanged();
    emit CurrentRowChanged(row);
}

void TDBGridModel::SetColumns(const QList<TDBGridColumn>& columns)
{
    // Columns change the column count, which calls for a full reset rather than a header update.
    beginResetModel();
    FColumns = columns;
    FColumnFieldsOf = nullptr;
    endResetModel();
}

TField* TDBGridModel::FieldOfColumn(int column) const
{
    TClientDataSet* ds = FDataSet;
    if (!ds || column < 0)
        return nullptr;
    // With no configured columns, a column number is a field index.
    if (FColumns.isEmpty())
        return ds->Active() && column < ds->FieldCount() ? &ds->Fields(column) : nullptr;
    if (column >= FColumns.size())
        return nullptr;
    // The cache is rebuilt for another dataset, a new fields generation, or a column list whose
    // size changed. For example, with three columns where the second names a field the dataset
    // lacks, the cache holds a field, null, a field, and that column's cells show nothing.
    if (FColumnFieldsOf != ds || FColumnFieldsGeneration != ds->FieldsGeneration() || FColumnFields.size() != size_t(FColumns.size())) {
        FColumnFields.clear();
        for (const TDBGridColumn& c : FColumns)
            FColumnFields.push_back(ds->FindField(c.FieldName));
        FColumnFieldsOf = ds;
        FColumnFieldsGeneration = ds->FieldsGeneration();
    }
    // The check above keeps column below FColumns.size(), and the cache has one entry per column.
    return FColumnFields[size_t(column)];
}

int TDBGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children, and a missing or closed dataset shows no rows.
    if (parent.isValid() || !FDataSet || !FDataSet->Active())
        return 0;
    return FDataSet->RecordCount();
}

int TDBGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Configured columns count even with the dataset closed; their cells have no field and return
    // empty data.
    if (!FColumns.isEmpty())
        return int(FColumns.size());
    return FDataSet && FDataSet->Active() ? FDataSet->FieldCount() : 0;
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    TField* field = FieldOfColumn(index.column());
    if (!field)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and edit share the dataset's text, so the editor opens on the text shown in the
        // cell.
        return FDataSet->DisplayTextAt(index.row(), field->Index());
    // a value corrected and not yet written stands out until it is written or undone
    case Qt::FontRole:
        if (FDataSet->FieldChangedAt(index.row(), field->Index())) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::BackgroundRole:
        if (FDataSet->FieldChangedAt(index.row(), field->Index()))
            return PendingColor();
        // a column that is only read looks it, in an editable grid
        return !ReadOnly && !(flags(index) & Qt::ItemIsEditable) ? QVariant(QGuiApplication::palette().color(QPalette::Window)) : QVariant();
    case Qt::ToolTipRole:
        if (FDataSet->FieldChangedAt(index.row(), field->Index())) {
            // The tooltip gives the value the record held when it was loaded, or "(vide)" when
            // that value formats as empty.
            const QString loaded = FormatFieldValue(FDataSet->OriginalValue(FDataSet->RowAt(index.row()), field->Index()));
            return QStringLiteral("Corrigé, pas encore validé. Valeur chargée : %1")
                .arg(loaded.isEmpty() ? QStringLiteral("(vide)") : loaded);
        }
        return {};
    case Qt::TextAlignmentRole:
        // Numeric types are aligned right; every other type, including dates and text, is aligned
        // left.
        switch (field->DataType()) {
        case TFieldType::Integer:
        case TFieldType::Largeint:
        case TFieldType::FMTBcd:
        case TFieldType::Float:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return {};
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // the row indicator: the current record, a pencil while it is being edited, and a
        // record with a change still to be written
        const bool pending = FDataSet && FDataSet->Active() && section < rowCount() && FDataSet->RowHasChange(section);
        // This role is answered before the DisplayRole check and gives the bool for the header
        // painter.
        if (role == PendingRole)
            return pending;
        if (role == Qt::ToolTipRole)
            return pending ? QStringLiteral("Corrections non validées") : QVariant();
        if (role != Qt::DisplayRole)
            return {};
        // Another row shows "*" only when it has pending changes. The current row shows the pencil
        // while the dataset is in dsEdit, and the arrow otherwise, even when it has pending
        // changes.
        if (section != FCurrentRow)
            return pending ? QStringLiteral("*") : QString();
        return FDataSet && FDataSet->State() == TDataSetState::dsEdit ? QStringLiteral("✎") : QStringLiteral("▶");
    }
    if (role != Qt::DisplayRole)
        return {};
    if (!FColumns.isEmpty()) {
        if (section >= FColumns.size())
            return {};
        const TDBGridColumn& c = FColumns[section];
        // An empty title falls back to the field name.
        return c.Title.isEmpty() ? c.FieldName : c.Title;
    }
    TField* field = FieldOfColumn(section);
    return field ? field->FieldName() : QVariant();
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TField* field = FieldOfColumn(index.column());
    // A column's own ReadOnly applies only when columns are configured.
    const bool columnReadOnly = !FColumns.isEmpty() && FColumns[index.column()].ReadOnly;
    // A cell is editable only when the grid, the field and the column all allow it and the field
    // exists.
    if (!ReadOnly && field && !field->ReadOnly && !columnReadOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The flags check also refuses cells with no field, so field below is not null.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TField* field = FieldOfColumn(index.column());
    TClientDataSet& ds = *FDataSet;
    // Moving the cursor to record row + 1 makes the dataset send CurrentChanged, which moves the
    // indicator.
    ds.SetRecNo(index.row() + 1);
    ds.Edit();
    try {
        field->SetValue(value);
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
    return true;
}

QColor TDBGridModel::PendingColor()
{
    return QColor(255, 240, 190);
}
