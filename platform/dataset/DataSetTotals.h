#pragma once

#include "platform/values/Bcd.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <vector>

class TClientDataSet;

/// Exact sums of decimal fields over a dataset's records (every row neither deleted nor
/// forgotten), kept up to date as they change: a posted edit, an undo or a deletion costs that
/// row's values only; an open or a reset reads every row once.
class TDataSetTotals : public QObject {
    Q_OBJECT
public:
    /// `fieldNames`: decimal fields of the dataset (found again at each reset, so they may be
    /// defined before the dataset opens).
    TDataSetTotals(TClientDataSet* dataSet, QStringList fieldNames, QObject* parent = nullptr);

    /// Sum of field `index` of the list given; nulls count for nothing.
    const TBcdSum& Sum(int index) const { return FSums[size_t(index)]; }
    /// Records counted.
    std::int64_t Count() const { return FCount; }

signals:
    void Changed();

private:
    void Recount();
    void Account(std::uint32_t row, int sign);

    QPointer<TClientDataSet> FDataSet;
    QStringList FFieldNames;
    std::vector<int> FFields; // by index in the list; -1 when the dataset lacks the field
    std::vector<TBcdSum> FSums;
    std::int64_t FCount = 0;
    bool FUnannounced = false;
};
