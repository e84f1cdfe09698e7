/*
 * Builds the check box's condition and filter description; both come back empty while
 * ControlEnabled reports the control disabled.
 */
#include "filters/QRVCheckBox.h"

TQRVCheckBox::TQRVCheckBox(QWidget* parent) : QCheckBox(parent) {}

QString TQRVCheckBox::GetSQLClause(bool WithAnd)
{
    QString clause = isChecked() ? FSQLclauseTrue : FSQLclauseFalse;
    // E.g. a stored "paye > 0" becomes " and (paye > 0) ".
    if (!clause.isEmpty() && WithAnd)
        clause = QLatin1String(" and (") + clause + QLatin1String(") ");
    if (!ControlEnabled(this))
        return QString();
    return clause;
}

void TQRVCheckBox::AppendSQLClause(QString& Where)
{
    AppendControlClause(Where, *this);
}

QString TQRVCheckBox::GetFilterDescription(const QString& Separator)
{
    if (!isChecked() || !ControlEnabled(this))
        return QString();
    return text() + Separator;
}
