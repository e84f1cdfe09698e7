#pragma once

#include "platform/dataset/ClientDataSet.h"

#include <QString>

/// Orders an open client dataset by one of its fields through an index named after the field;
/// called again for the field that is already the current index, it reverses the direction.
/// False, with nothing changed, when the dataset has no such field, the field cannot be
/// indexed or there is no dataset. Errors of the dataset itself (a closed dataset) go to the
/// caller.
bool ToggleSortIndex(TDataSet* DataSet, const QString& FieldName);
