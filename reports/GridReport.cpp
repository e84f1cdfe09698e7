/*
 * Builds a report from the grid's dataset. The heading repeats the database, the filters, the free
 * condition, the window's totals and the record count, and pending changes become a warning. Each
 * column's field type decides whether it is right-aligned (FMTBcd, Integer, Largeint) and whether
 * it is summed (FMTBcd only). Every record becomes one row, with its changed cells flagged for
 * italics. A last row holds the sums, with "Total" in the first text column.
 */
#include "reports/GridReport.h"

#include "platform/dataset/ClientDataSet.h"

#include <vector>

// A no-break space separates the digit groups, so an amount is never split across lines.
QString PrintedMoney(const TBcdSum& value)
{
    // a space that never breaks the amount in two
    return value.ToString(u',', QChar(0x00A0));
}

TReportDocument GridReport(const TClientDataSet& wallets, const QList<TGridReportColumn>& columns, const TGridReportContext& context)
{
    TReportDocument document;
    document.Title = context.Title;
    // An inactive dataset gives no rows, but the heading and the totals row are still produced.
    // ChangeCount is consulted only when the dataset is active.
    const int count = wallets.Active() ? wallets.RecordCount() : 0;
    document.Heading.append(QStringLiteral("Base de données : %1").arg(context.Database));
    document.Heading.append(QStringLiteral("Filtres : %1").arg(context.Filters.isEmpty() ? QStringLiteral("aucun") : context.Filters));
    // A condition of spaces alone adds no line.
    if (!context.FreeCondition.trimmed().isEmpty())
        document.Heading.append(QStringLiteral("Sélection complémentaire : %1").arg(context.FreeCondition));
    QStringList totals;
    for (const TReportTotal& total : context.Totals)
        totals.append(QStringLiteral("%1 %2").arg(total.Label, PrintedMoney(total.Value)));
    if (!totals.isEmpty())
        document.Heading.append(QStringLiteral("Totaux : %1").arg(totals.join(QStringLiteral(" · "))));
    document.Heading.append(QStringLiteral("%1 porte-monnaie").arg(count));
    if (wallets.Active() && wallets.ChangeCount() > 0)
        document.Warnings.append(QStringLiteral("Corrections non validées : %1 modifié(s), %2 supprimé(s). Les valeurs en italique ne sont pas "
                                                "enregistrées dans la base ; les porte-monnaie supprimés ne sont pas imprimés.")
                                     .arg(wallets.ModifiedCount())
                                     .arg(wallets.DeletedCount()));

    // `decimal` runs parallel to `columns` and is indexed by the same position.
    std::vector<bool> decimal;
    for (const TGridReportColumn& column : columns) {
        const TFieldType type = wallets.Fields(column.Field).DataType();
        decimal.push_back(type == TFieldType::FMTBcd);
        document.Columns.append({column.Title, type == TFieldType::FMTBcd || type == TFieldType::Integer || type == TFieldType::Largeint});
    }
    std::vector<TBcdSum> sums;
    for (const TGridReportColumn& column : columns)
        sums.emplace_back(decimal[sums.size()] ? wallets.Fields(column.Field).Size() : 0);
    // The extra place is for the totals row.
    document.Rows.reserve(count + 1);
    for (int r = 0; r < count; ++r) {
        TReportRow row;
        const bool changed = wallets.RowHasChange(r);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const int field = columns[c].Field;
            row.Cells.append(wallets.DisplayTextAt(r, field));
            // A cell is italic only when its row has a change and that very field changed.
            row.Italic.append(changed && wallets.FieldChangedAt(r, field));
            if (decimal[size_t(c)]) {
                const QVariant value = wallets.ValueAt(r, field);
                // Null values are skipped and add nothing to the sum.
                if (value.isValid())
                    sums[size_t(c)].Add(value.value<TBcd>());
            }
        }
        document.Rows.append(std::move(row));
    }
    TReportRow foot;
    foot.Totals = true;
    bool labelled = false;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (decimal[size_t(c)]) {
            foot.Cells.append(sums[size_t(c)].ToString(u','));
        } else if (!labelled && !document.Columns[c].Numeric) {
            foot.Cells.append(QStringLiteral("Total"));
            labelled = true;
        } else {
            foot.Cells.append(QString());
        }
    }
    document.Rows.append(foot);
    // The date and the time both come from context.When, so they agree.
    document.Footer = QStringLiteral("Imprimé le %1 à %2 par %3")
                          .arg(context.When.toString(QStringLiteral("dd/MM/yyyy")), context.When.toString(QStringLiteral("HH:mm")), context.WorkstationUser);
    return document;
}
