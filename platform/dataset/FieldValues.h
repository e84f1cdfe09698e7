#pragma once

#include "platform/dataset/Field.h"
#include "platform/dataset/RecordStore.h"

#include <QVariant>
#include <cstdint>

/// The one coding of field values in a record store, by the field's type: integers, decimals
/// in units of their scale (`size` digits after the point), dates as Julian days, text as
/// Windows-1252 bytes. A value read is what the field's Coerce would give.
QVariant ReadFieldValue(const TRecordStore& store, std::uint32_t row, int column, TFieldType type, int size);
/// Writes `value`, already converted by the field, into column `column` of `row`.
void WriteFieldValue(TRecordStore& store, std::uint32_t row, int column, TFieldType type, const QVariant& value);
