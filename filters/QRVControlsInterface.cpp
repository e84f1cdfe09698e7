/*
 * Shared helpers for filter controls. They join a control's condition onto a where clause, quote
 * SQL string literals and fetch list items with a bounds check. They also test a widget's own
 * enabled flag and walk a dataset's "designation" and "ID" rows.
 */
#include "filters/QRVControlsInterface.h"

#include <QWidget>

void AppendControlClause(QString& Where, IQRVSQLControl& Control)
{
    if (Where.isEmpty())
        Where = Control.GetSQLClause(false);
    else
        Where += Control.GetSQLClause(true);
}

QString QuotedStr(const QString& Text)
{
    // Quotes inside the text are doubled; for example, O'Brien becomes 'O''Brien'. The copy is
    // needed because replace changes the string it is called on.
    return u'\'' + QString(Text).replace(u'\'', QLatin1String("''")) + u'\'';
}

const QString& ListItemAt(const QStringList& list, int index)
{
    if (index < 0 || index >= list.size())
        throw EListError(index);
    return list.at(index);
}

bool ControlEnabled(const QWidget* control)
{
    return !control->testAttribute(Qt::WA_ForceDisabled);
}

void ForEachDesignation(TDataSet* DataSet, const std::function<void(const QString& designation, const QString& id)>& add)
{
    // Closing before opening makes an already open dataset run again from its first row, instead
    // of continuing from wherever its cursor was left.
    DataSet->Close();
    DataSet->Open();
    DataSet->First();
    while (!DataSet->Eof()) {
        const QString designation = DataSet->FieldByName(QStringLiteral("designation")).AsString();
        const QString id = DataSet->FieldByName(QStringLiteral("ID")).AsString();
        add(designation, id);
        DataSet->Next();
    }
}
