#pragma once

#include "platform/dataset/RecordView.h"

#include <QVariant>

class TClientDataSet;

/// Row filters for TClientDataSet::SetRowFilter, evaluated on the loaded rows in memory.
namespace RowFilters {

/// The rows whose field `field` holds `value` (a value as the field gives it; invalid for
/// null): text byte for byte, amounts and numbers by value.
TRecordView::TSelect EqualTo(const TClientDataSet& dataSet, int field, const QVariant& value);
/// The rows with a change still to be written.
TRecordView::TSelect Pending(const TClientDataSet& dataSet);

} // namespace RowFilters
