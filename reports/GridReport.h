#pragma once

#include "platform/values/Bcd.h"
#include "reports/ReportDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TClientDataSet;

/// A column of the grid as printed: a field of the dataset under a title.
struct TGridReportColumn {
    int Field = 0;
    QString Title;
};

/// A labelled exact sum: "Payé", 1 234,50.
struct TReportTotal {
    QString Label;
    TBcdSum Value;
};

/// What the printed grid says about itself.
struct TGridReportContext {
    QString Title;
    /// The filters' summary, as the window words it; empty when nothing is filtered.
    QString Filters;
    /// The free SQL condition, as typed.
    QString FreeCondition;
    QDateTime When;
    QString Database;
    QString WorkstationUser;
    /// The window's totals, printed as given.
    QList<TReportTotal> Totals;
};

/// The wallets as shown, for paper: the records of `wallets` in their current order and under
/// their filter, read through the dataset's public accessors, one row each in `columns`;
/// values not yet validated in italics; a last row with the exact sums of the decimal
/// columns over the rows printed; the context above the table.
TReportDocument GridReport(const TClientDataSet& wallets, const QList<TGridReportColumn>& columns, const TGridReportContext& context);

/// An exact amount for paper, digits in groups of three: "-1 234,50".
QString PrintedMoney(const TBcdSum& value);
