/*
 * Keeps exact decimal sums and a record count over a dataset by listening to its signals. A stored
 * row about to change is subtracted, and the same row after the change is added back, so an edit
 * costs one row. A reset rebuilds everything through Recount. Changed is emitted at once for a
 * single row. While the dataset reports ChangingRows, the signal waits in FUnannounced and is
 * emitted once when the change log next changes.
 */
#include "platform/dataset/DataSetTotals.h"

#include "platform/dataset/ClientDataSet.h"

#include <utility>

TDataSetTotals::TDataSetTotals(TClientDataSet* dataSet, QStringList fieldNames, QObject* parent)
    : QObject(parent), FDataSet(dataSet), FFieldNames(std::move(fieldNames))
{
    connect(dataSet, &TClientDataSet::Reset, this, &TDataSetTotals::Recount);
    connect(dataSet, &TClientDataSet::StoredRowAboutToChange, this, [this](std::uint32_t row) { Account(row, -1); });
    connect(dataSet, &TClientDataSet::StoredRowChanged, this, [this](std::uint32_t row) {
        Account(row, +1);
        // many rows at once are announced once, when the change log says they are done
        if (FDataSet && FDataSet->ChangingRows())
            FUnannounced = true;
        else
            emit Changed();
    });
    connect(dataSet, &TClientDataSet::ChangeLogChanged, this, [this] {
        // exchange clears the flag as it reads it, so one batch of rows gives a single Changed.
        if (std::exchange(FUnannounced, false))
            emit Changed();
    });
    Recount();
}

void TDataSetTotals::Recount()
{
    // a sort or a filter leaves every row as it was: so are the sums, which cover them all
    if (FDataSet && FDataSet->ResetKeepsRows()) {
        emit Changed();
        return;
    }
    FFields.assign(size_t(FFieldNames.size()), -1);
    FSums.clear();
    FCount = 0;
    for (qsizetype i = 0; i < FFieldNames.size(); ++i) {
        const TField* field = FDataSet ? FDataSet->FindField(FFieldNames[i]) : nullptr;
        const bool decimal = field && field->DataType() == TFieldType::FMTBcd;
        // Only FMTBcd fields are summed; a missing field or one of another type keeps -1, and its
        // sum, built with 2, stays untouched.
        FFields[size_t(i)] = decimal ? field->Index() : -1;
        FSums.emplace_back(decimal ? field->Size() : 2);
    }
    if (FDataSet && FDataSet->Active()) {
        const TRecordStore& store = FDataSet->Store();
        for (std::uint32_t row = 0; row < store.RowCount(); ++row)
            Account(row, +1);
    }
    emit Changed();
}

void TDataSetTotals::Account(std::uint32_t row, int sign)
{
    // Deleted or forgotten rows and a closed dataset are ignored, so the count and sums follow
    // live rows only.
    if (!FDataSet || !FDataSet->Active() || !FDataSet->IsLiveRow(row))
        return;
    const TRecordStore& store = FDataSet->Store();
    FCount += sign;
    for (size_t i = 0; i < FFields.size(); ++i) {
        const int field = FFields[i];
        if (field < 0 || store.IsNull(row, field))
            continue;
        // The stored decimal is read as an integer of units at the sum's scale, so with scale 2,
        // 1234 is taken as 12,34.
        const TBcd value(store.Int64(row, field), FSums[i].Scale());
        if (sign > 0)
            FSums[i].Add(value);
        else
            FSums[i].Subtract(value);
    }
}
