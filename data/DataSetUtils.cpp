#include "data/DataSetUtils.h"

bool ToggleSortIndex(TDataSet* DataSet, const QString& FieldName)
{
    if (!DataSet)
        return false;
    const TField* field = DataSet->FindField(FieldName);
    if (!field || !field->CanIndex())
        return false;

    // the direction is read back from the definition of the current index, as it was listed
    // before this call
    const QString current = DataSet->IndexName();
    TIndexOptions currentOptions;
    if (const TIndexDef* def = DataSet->IndexDefs.Find(current))
        currentOptions = def->Options;

    DataSet->IndexDefs.Update();

    TIndexOptions options;
    if (current == FieldName && !currentOptions.testFlag(TIndexOption::ixDescending))
        options = TIndexOption::ixDescending;

    if (TIndexDef* def = DataSet->IndexDefs.Find(FieldName))
        def->Options = options;
    else
        DataSet->AddIndex(FieldName, FieldName, options, QString(), QString(), 0);
    DataSet->SetIndexName(FieldName);
    return true;
}
