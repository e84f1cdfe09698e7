#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <cstdint>
#include <vector>

class TClientDataSet;
#include "platform/dataset/DataSource.h"
class TField;

/// A column of a data grid: the field it shows, its title and width in pixels (-1 for the
/// default), and whether the operator may edit it in place.
struct TDBGridColumn {
    QString FieldName;
    QString Title;
    int Width = -1;
    bool ReadOnly = false;
};

/// Shows the records of a data source's dataset, in its current order and under its filter,
/// one row per record; edits go through the dataset (edit, set, post), one cell at a time.
class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(QObject* parent = nullptr);

    void SetDataSource(TDataSource* source);
    TClientDataSet* DataSet() const;
    /// Without columns, every field of the dataset is shown under its name.
    void SetColumns(const QList<TDBGridColumn>& columns);
    const QList<TDBGridColumn>& Columns() const { return FColumns; }
    /// The field shown in a column, or null when the dataset is closed or lacks it.
    TField* FieldOfColumn(int column) const;
    bool ReadOnly = false;
    /// The tint of values (and row indicators) with a change still to be written.
    static QColor PendingColor();
    /// Vertical header data (bool): the row has a change still to be written. Painted by
    /// `TRowIndicatorHeader`, which says why it is not a header background.
    static constexpr int PendingRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Edits, sets and posts the field; errors of the dataset are raised to the caller.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    /// The dataset's cursor moved to `row` (-1 when there is none).
    void CurrentRowChanged(int row);
    /// The row indicator (vertical header data) moved or changed. It is not announced as
    /// changed header data: a view lays every row out again for that.
    void IndicatorChanged();

private:
    void Attach();
    void OnCurrentChanged(int row);

    QPointer<TDataSource> FSource;
    QPointer<TClientDataSet> FDataSet;
    QList<TDBGridColumn> FColumns;
    /// The field of each column, found by name once per set of fields (every painted cell and
    /// every written row asks).
    mutable std::vector<TField*> FColumnFields;
    mutable const TClientDataSet* FColumnFieldsOf = nullptr;
    mutable std::uint64_t FColumnFieldsGeneration = 0;
    QList<QMetaObject::Connection> FConnections;
    int FCurrentRow = -1;
};
