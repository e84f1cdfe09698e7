/*
 * Builds the correction record from one journal reading. The heading gives the period and the
 * database; records from other databases are left out and only counted, and damaged journal lines
 * become a warning on the first page. Each kept record becomes one six-cell row, and its three
 * amount cells show before → after over the signed difference. The differences are summed exactly
 * per amount into a totals row, and distinct wallets and deletions are counted for the closing
 * sentence. CorrectionTexts supplies the wording and arithmetic of single cells;
 * TReportDocument::Paint does the layout.
 */
#include "reports/CorrectionRecord.h"

#include "data/JournalReader.h"
#include "reports/CorrectionTexts.h"

#include <QSet>
#include <array>

TReportDocument CorrectionRecord(const TJournalReading& reading, const TCorrectionRecordContext& context)
{
    using namespace CorrectionTexts;
    TReportDocument document;
    const QString first = context.First.toString(QStringLiteral("dd/MM/yyyy"));
    const QString last = context.Last.toString(QStringLiteral("dd/MM/yyyy"));
    // When both bounds fall on the same day, the title and the period line name one date rather
    // than a range.
    const bool oneDay = context.First == context.Last;
    document.Title = oneDay ? QStringLiteral("Bordereau des corrections du %1").arg(first)
                            : QStringLiteral("Bordereau des corrections du %1 au %2").arg(first, last);
    const bool allDatabases = context.Database.isEmpty();
    document.Heading.append(oneDay ? QStringLiteral("Période : la journée du %1").arg(first) : QStringLiteral("Période : du %1 au %2 inclus").arg(first, last));
    document.Heading.append(allDatabases ? QStringLiteral("Base de données : toutes") : QStringLiteral("Base de données : %1").arg(context.Database));
    document.Heading.append(QStringLiteral("Corrections validées, telles que le journal des corrections les a inscrites."));

    // These point into reading.Records, so they stay valid only while `reading` lives. The loop
    // keeps the journal's order, oldest first.
    QList<const TJournalRecord*> records;
    int elsewhere = 0;
    for (const TJournalRecord& record : reading.Records) {
        // The match ignores case, so a database named in another case still counts as the same
        // one.
        if (allDatabases || record.Context.Database.compare(context.Database, Qt::CaseInsensitive) == 0)
            records.append(&record);
        else
            ++elsewhere;
    }
    // The count decides the French agreement, and %2 carries the plural in both places. With 1 the
    // line reads "1 correction … n'est pas reprise"; with 3 it reads "3 corrections … ne sont pas
    // reprises".
    if (elsewhere > 0)
        document.Heading.append(QStringLiteral("%1 correction%2 d'autres bases de données %3 pas reprise%2.")
                                    .arg(elsewhere)
                                    .arg(elsewhere > 1 ? QStringLiteral("s") : QString(), elsewhere > 1 ? QStringLiteral("ne sont") : QStringLiteral("n'est")));
    // Same agreement as above, over three verbs. Places lists at most its default number of
    // locations and then an ellipsis.
    const qsizetype damaged = reading.Damaged.size();
    if (damaged > 0)
        document.Warnings.append(
            QStringLiteral("Attention : %1 ligne%2 du journal, endommagée%2 ou écrite%2 à moitié, %3 pas pu être lue%2 et %4 pas reprise%2 "
                           "dans ce bordereau (%5).")
                .arg(damaged)
                .arg(damaged > 1 ? QStringLiteral("s") : QString(), damaged > 1 ? QStringLiteral("n'ont") : QStringLiteral("n'a"),
                     damaged > 1 ? QStringLiteral("ne sont") : QStringLiteral("n'est"), Places(reading.Damaged)));

    document.Columns = {{QStringLiteral("Date et heure"), false}, {QStringLiteral("Opérateur"), false}, {QStringLiteral("Porte-monnaie"), false},
                        {AmountTitle(0), true},                  {AmountTitle(1), true},               {AmountTitle(2), true}};
    // There is one exact sum per amount, each made with 2 like the sums that Difference returns,
    // so `+=` adds like to like.
    std::array<TBcdSum, 3> sums{TBcdSum(2), TBcdSum(2), TBcdSum(2)};
    // A wallet is keyed by its case-folded database name and its id. The same id in two databases
    // counts twice, and one wallet corrected three times counts once.
    QSet<QPair<QString, qint32>> wallets;
    int deletions = 0;
    for (const TJournalRecord* record : std::as_const(records)) {
        const TJournalEntry& e = record->Entry;
        TReportRow row;
        // The newlines make cells of several lines. The layout gives each row as many line heights
        // as its tallest cell has lines.
        row.Cells.append(record->Context.When.toString(QStringLiteral("dd/MM/yyyy\nHH:mm:ss")));
        row.Cells.append(QStringLiteral("%1\n(compte %2)").arg(record->Context.WorkstationUser, record->Context.DatabaseAccount));
        QString wallet = Name(e) + u'\n' + Details(e);
        if (allDatabases)
            wallet += u'\n' + record->Context.Database;
        if (e.Deleted)
            wallet += QStringLiteral("\nPorte-monnaie SUPPRIMÉ");
        row.Cells.append(wallet);
        for (int a = 0; a < 3; ++a) {
            const TBcdSum difference = Difference(e, a);
            // Difference treats a null, or a deleted wallet's after, as zero. A deletion therefore
            // lowers the sum by the whole former amount.
            sums[size_t(a)] += difference;
            row.Cells.append(BeforeAfter(e, a) + u'\n' + Signed(difference));
        }
        document.Rows.append(row);
        wallets.insert({record->Context.Database.toCaseFolded(), e.WalletId});
        if (e.Deleted)
            ++deletions;
    }
    // The totals row is appended even when no record was kept. Its sums are then zero, and Signed
    // prints zero without a sign.
    TReportRow totals;
    totals.Totals = true;
    totals.Cells = {QString(), QString(), QStringLiteral("Total des écarts"), Signed(sums[0]), Signed(sums[1]), Signed(sums[2])};
    document.Rows.append(totals);

    // With no records, one sentence replaces the counts. The explanation of the sign below is
    // printed in every case.
    if (records.isEmpty())
        document.Closing.append(QStringLiteral("Aucune correction validée sur cette période."));
    else
        document.Closing.append(QStringLiteral("Nombre de porte-monnaie corrigés : %1 (%2 correction%3 validée%3, dont %4 suppression%5).")
                                    .arg(wallets.size())
                                    .arg(records.size())
                                    .arg(records.size() > 1 ? QStringLiteral("s") : QString())
                                    .arg(deletions)
                                    .arg(deletions > 1 ? QStringLiteral("s") : QString()));
    document.Closing.append(QStringLiteral("Écarts : après correction moins avant ; un porte-monnaie supprimé compte pour zéro après."));
    document.Signatures = {QStringLiteral("Date"), QStringLiteral("Nom et signature")};
    // The footer uses context.When, the time the record is made, not the period.
    document.Footer = QStringLiteral("Édité le %1 à %2 par %3")
                          .arg(context.When.toString(QStringLiteral("dd/MM/yyyy")), context.When.toString(QStringLiteral("HH:mm")), context.WorkstationUser);
    return document;
}
