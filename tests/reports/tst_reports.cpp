// The documents for paper, written as PDF and read back as text by poppler's tools: the grid
// as shown and the record of corrections, each spanning three pages, for their names,
// amounts, totals, headers on every page, page numbers, and rows kept whole.
#include "testsupport/TestPrefix.h"
#include "testsupport/WalletsInMemory.h"
#include "data/Journal.h"
#include "data/JournalReader.h"
#include "reports/CorrectionRecord.h"
#include "reports/GridReport.h"
#include "reports/ReportOutput.h"
#include "platform/errors/Exception.h"
#include "PdfText.h"

#include <QFile>
#include <QTemporaryDir>

using namespace WalletsInMemory;

namespace {

// Database identity passed to every report context and journal header. The record keeps only
// journal commits stamped with this same string, so a commit carrying another one is left out and
// counted in the heading.
const QString Base = QStringLiteral("serveur:C:\\Tervane\\database\\data.gdb");

// Ten fields with the titles the grid prints as column headings. The three-page tests expect each
// title again on every page, so the repeated header row is checked against this list.
QList<TGridReportColumn> GridColumns()
{
    return {{NomField, QStringLiteral("NOM")},         {PrenomField, QStringLiteral("PRENOM")}, {BadgeField, QStringLiteral("Badge")},
            {SoldeField, QStringLiteral("SoldeAnterieur")}, {PayeField, QStringLiteral("Payé")},     {ConsoField, QStringLiteral("Conso")},
            {ServiceField, QStringLiteral("Service")},     {SServiceField, QStringLiteral("SService")}, {AnneeField, QStringLiteral("annee")},
            {TrimestreField, QStringLiteral("Trimestre")}};
}

QString Name(int i)
{
    // Zero-padded to three digits so every name has the same length and none is contained in
    // another: "ÉLÈVE001" cannot be found inside "ÉLÈVE010". This lets LineWith pick exactly one
    // wallet's line; past 999 the width would grow and that guarantee would go.
    return QStringLiteral("ÉLÈVE%1").arg(i, 3, 10, QChar(u'0'));
}

// Wallets enough for three pages; the last holds the widest amount a NUMERIC(15,2) holds.
QList<TWallet> ManyWallets(int count)
{
    QList<TWallet> wallets;
    for (int i = 1; i <= count; ++i) {
        // Amounts are cents: previous balance (i*1373)%200000-50000, paid i*250, and consumption
        // i*99, which is null for every fifth wallet. For i = 3 that gives -45881, 750 and 297,
        // printed at scale 2 as -458,81, 7,50 and 2,97. Every seventh wallet has an empty first
        // name.
        TWallet w{i, Name(i), i % 7 == 0 ? QString() : QStringLiteral("Prénom"), 5000 + i, {(i * 1373) % 200000 - 50000, i * 250, i % 5 == 0 ? std::nullopt : std::optional<qint64>(i * 99)}};
        w.SousService = i % 2 ? QStringLiteral("Forfait") : QStringLiteral("Ticket");
        w.Trimestre = 1 + i % 3;
        wallets.append(w);
    }
    // Overwrites the last wallet's previous balance with fifteen nines, negative. At scale 2 that
    // is -9999999999999,99, which the tests look for whole on the last page.
    wallets.last().Amounts[0] = -999999999999999;
    return wallets;
}

TBcdSum Sum(const QList<TWallet>& wallets, int amount)
{
    // Scale 2 matches the cents stored in TWallet, so the sums compare digit for digit with what
    // the reports print.
    TBcdSum sum(2);
    // Index 0 is previous balance, 1 is paid and 2 is consumed. Null amounts, which occur for
    // every fifth consumption, are skipped, as the report's totals are expected to skip them.
    for (const TWallet& w : wallets)
        if (w.Amounts[size_t(amount)])
            sum.Add(TBcd(*w.Amounts[size_t(amount)], 2));
    return sum;
}

TJournalEntry Entry(qint32 id, const QString& nom, qint64 paidBefore, qint64 paidAfter, bool deleted = false)
{
    // Every entry shares first name, service, sous-service, year and term. The record's identity
    // line therefore differs between entries only by name and by badge, 7000 + id.
    TJournalEntry e;
    e.WalletId = id;
    e.Nom = nom;
    e.Prenom = QStringLiteral("Jeanne");
    e.Service = QStringLiteral("Restauration");
    e.SousService = QStringLiteral("Forfait");
    e.Annee = 2026;
    e.Trimestre = 1;
    e.Badge = 7000 + id;
    e.Deleted = deleted;
    // Before holds previous balance -150 (-1,50), paid paidBefore, and a null consumption printed
    // "(vide)". A kept wallet's After holds the same balance, paidAfter and consumption 25 (0,25).
    // A deleted wallet gets no After, so the record prints "supprimé" and takes its amounts away
    // from the totals.
    e.Before = {QVariant::fromValue(TBcd(-150, 2)), QVariant::fromValue(TBcd(paidBefore, 2)), QVariant()};
    if (!deleted)
        e.After = {QVariant::fromValue(TBcd(-150, 2)), QVariant::fromValue(TBcd(paidAfter, 2)), QVariant::fromValue(TBcd(25, 2))};
    return e;
}

} // namespace

class TestReports : public QObject {
    Q_OBJECT
private slots:
    // Builds 130 wallets into a dataset and prints them in portrait over exactly three pages, with
    // the context's title, filters, extra selection, print time, database, operator and two header
    // totals.
    void theGridOnThreePages()
    {
        const QList<TWallet> wallets = ManyWallets(130);
        TClientDataSet data;
        Open(data, wallets);
        // The header totals are computed here from the same wallets and cover only the first two
        // amounts; the grid's own Total line on the last page carries all three.
        const TGridReportContext context{QStringLiteral("Modifications des portes monnaies"),
                                         QStringLiteral("Service : Restauration · Année : 2025"),
                                         QStringLiteral("PAYE>0"),
                                         QDateTime(QDate(2026, 12, 13), QTime(10, 32)),
                                         Base,
                                         QStringLiteral("compta"),
                                         {{QStringLiteral("Solde antérieur"), Sum(wallets, 0)}, {QStringLiteral("Payé"), Sum(wallets, 1)}}};
        const TReportDocument document = GridReport(data, GridColumns(), context);
        QCOMPARE(document.PreferredOrientation(), QPageLayout::Portrait);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("grille.pdf"));
        ReportOutput::WritePdf(document, pdf);
        PdfText::Keep(pdf, QStringLiteral("grille.pdf"));
        QCOMPARE(PdfText::Pages(pdf), 3);
        QVERIFY(!PdfText::Landscape(pdf));

        // The expected totals heading is built with PrintedMoney, with its U+00A0 characters
        // turned into plain spaces, because it is matched against text extracted from the PDF.
        const QString first = PdfText::Text(pdf, 1);
        for (const QString& heading : {QStringLiteral("Modifications des portes monnaies"), QStringLiteral("Base de données : ") + Base,
                                       QStringLiteral("Filtres : Service : Restauration · Année : 2025"), QStringLiteral("Sélection complémentaire : PAYE>0"),
                                       QStringLiteral("Totaux : Solde antérieur %1 · Payé %2").arg(PrintedMoney(Sum(wallets, 0)), PrintedMoney(Sum(wallets, 1))).replace(QChar(0x00A0), u' '),
                                       QStringLiteral("130 porte-monnaie")})
            QVERIFY2(first.contains(heading), qPrintable(heading + QStringLiteral("\n---\n") + first));
        // Page texts are kept so that each wallet can afterwards be sought on every page.
        QStringList pages;
        for (int page = 1; page <= 3; ++page) {
            const QString text = PdfText::Text(pdf, page);
            pages.append(text);
            // the titles again on every page, and its number
            for (const TGridReportColumn& column : GridColumns())
                QVERIFY2(text.contains(column.Title), qPrintable(QStringLiteral("page %1 lacks %2").arg(page).arg(column.Title)));
            // "Page n / 3" checks the page count printed in the footer as well as the count in the
            // file.
            QVERIFY2(text.contains(QStringLiteral("Page %1 / 3").arg(page)), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Imprimé le 13/12/2026 à 10:32 par compta")));
        }
        // every wallet once, whole on its line: name, badge, amounts
        for (const TWallet& w : wallets) {
            // A wallet found on no page, or on two (a row repeated across a page break), fails
            // seen == 1. Where it is found, its line must also carry its badge and paid amount, so
            // a row split over two lines fails too.
            int seen = 0;
            for (const QString& text : std::as_const(pages)) {
                const QString line = PdfText::LineWith(text, w.Nom);
                if (line.isEmpty())
                    continue;
                ++seen;
                QVERIFY2(line.contains(QString::number(w.Badge.toInt())) && line.contains(TBcd(*w.Amounts[1], 2).ToString()), qPrintable(line));
            }
            QVERIFY2(seen == 1, qPrintable(w.Nom));
        }
        // the widest amount whole, and the exact sums of what was printed
        QVERIFY(pages[2].contains(QStringLiteral("-9999999999999,99")));
        // The Total line must show each of the three sums, with consumption summed without its
        // null entries. ToString(u',') uses a comma as the decimal separator, as the printed grid
        // does.
        const QString totals = PdfText::LineWith(pages[2], QStringLiteral("Total"));
        for (int a = 0; a < 3; ++a)
            QVERIFY2(totals.contains(Sum(wallets, a).ToString(u',')), qPrintable(totals));
    }

    // Edits made in the dataset but not yet saved: wallet 2's paid amount is set to 123456 cents
    // and wallet 3 is deleted. The grid prints the dataset as it stands and announces one modified
    // and one deleted row; with no filters the heading says "aucun".
    void correctionsNotValidatedArePrintedAsShown()
    {
        QList<TWallet> wallets = ManyWallets(4);
        TClientDataSet data;
        Open(data, wallets);
        Correct(data, 2, PayeField, Cents(123456));
        // Locate is verified so that the Delete which follows is known to remove wallet 3.
        QVERIFY(data.Locate(QStringLiteral("ID"), 3, {}));
        data.Delete();
        const TReportDocument document = GridReport(data, GridColumns(), {QStringLiteral("Porte-monnaie"), {}, {}, QDateTime::currentDateTime(), Base, QStringLiteral("compta"), {}});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("grille.pdf"));
        ReportOutput::WritePdf(document, pdf);
        const QString text = PdfText::Text(pdf);
        QVERIFY(text.contains(QStringLiteral("Filtres : aucun")));
        QVERIFY(text.contains(QStringLiteral("Corrections non validées : 1 modifié(s), 1 supprimé(s)")));
        QVERIFY(PdfText::LineWith(text, Name(2)).contains(QStringLiteral("1234,56")));
        QVERIFY(!text.contains(Name(3)));
        // The list is brought to the same state, wallets[1] being wallet 2 and index 2 being
        // wallet 3. The expected Total is therefore that of the printed rows, not of the stored
        // ones.
        wallets[1].Amounts[1] = 123456;
        wallets.removeAt(2);
        QVERIFY2(PdfText::LineWith(text, QStringLiteral("Total")).contains(Sum(wallets, 1).ToString(u',')), qPrintable(text));
    }

    // The long name and first name on wallet 1 make the grid ask for landscape, and the PDF page
    // must come out landscape. The widest amount, on wallet 3, must still print whole.
    void aWideGridTurnsTheSheet()
    {
        QList<TWallet> wallets = ManyWallets(3);
        wallets[0].Nom = QStringLiteral("DE LA FONTAINE DES PRÉS ET DU BOIS JOLI-CŒUR SAINT");
        wallets[0].Prenom = QStringLiteral("MARIE-ÉLISABETH-GENEVIÈVE-ANTOINETTE-HONORINE");
        TClientDataSet data;
        Open(data, wallets);
        const TReportDocument document = GridReport(data, GridColumns(), {QStringLiteral("Porte-monnaie"), {}, {}, QDateTime::currentDateTime(), Base, QStringLiteral("compta"), {}});
        QCOMPARE(document.PreferredOrientation(), QPageLayout::Landscape);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("grille.pdf"));
        ReportOutput::WritePdf(document, pdf);
        QVERIFY(PdfText::Landscape(pdf));
        QVERIFY(PdfText::Text(pdf).contains(QStringLiteral("-9999999999999,99")));
    }

    // Writes a journal holding commits inside and outside one two-day period, reads the period
    // back, and checks the printed record of corrections page by page.
    void theRecordOnThreePages()
    {
        QTemporaryDir journalDir;
        const TJournal journal(journalDir.path());
        // before and after the period: not on the record
        journal.Append({QDateTime(QDate(2026, 11, 29), QTime(18, 0)), QStringLiteral("compta"), QStringLiteral("client"), Base},
                       {Entry(900, QStringLiteral("AVANTVEILLE"), 1, 2)});
        journal.Append({QDateTime(QDate(2026, 12, 2), QTime(7, 0)), QStringLiteral("compta"), QStringLiteral("client"), Base},
                       {Entry(901, QStringLiteral("LENDEMAIN"), 1, 2)});
        // another database: not on the record, and said so
        journal.Append({QDateTime(QDate(2026, 11, 30), QTime(12, 0)), QStringLiteral("compta"), QStringLiteral("client"), QStringLiteral("autre:C:\\base.gdb")},
                       {Entry(902, QStringLiteral("AILLEURS"), 1, 2)});
        // the period: the last evening of November and the first morning of December
        TBcdSum paid(2);
        QStringList names;
        for (int commit = 0; commit < 9; ++commit) {
            // Nine commits: the first five fall on the period's first day at 17:00, 17:10 and so
            // on up to 17:40, the last four on its second day at 13:00, 14:00, 15:00 and 16:00.
            // Each carries five entries, ids 10*commit to 10*commit+4.
            const QDateTime when = commit < 5 ? QDateTime(QDate(2026, 11, 30), QTime(17, 10 * commit)) : QDateTime(QDate(2026, 12, 1), QTime(8 + commit, 0));
            QList<TJournalEntry> entries;
            for (int i = 0; i < 5; ++i) {
                const int id = 10 * commit + i;
                // The fifth entry of each odd commit is a deletion: ids 14, 34, 54 and 74, four in
                // all.
                const bool deleted = i == 4 && commit % 2 == 1;
                entries.append(Entry(id, QStringLiteral("CORRIGÉ%1").arg(id, 2, 10, QChar(u'0')), 1000 + id, 1250 + 3 * id, deleted));
                // paid mirrors the record's paid difference, after minus before, with a deletion
                // counting its after as zero. For id 12 that is 1286 - 1012 = 274, printed +2,74.
                paid.Add(TBcd(deleted ? 0 : 1250 + 3 * id, 2));
                paid.Subtract(TBcd(1000 + id, 2));
                names.append(entries.last().Nom);
            }
            // Odd commits are stamped with the other operator, so both operators appear on the
            // record.
            journal.Append({when, commit % 2 ? QStringLiteral("intendance") : QStringLiteral("compta"), QStringLiteral("client"), Base}, entries);
            if (commit == 1) {
                // an append cut short in the period
                QFile file(journal.LocalFileFor(when.date()));
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
                file.write("30/11/2026;17:15:00;compta;client;serveur:C:\\Tervane\\database\\data.gdb;77;DEMI;Jea\r\n");
            }
        }
        // the same wallet corrected twice counts once
        journal.Append({QDateTime(QDate(2026, 12, 1), QTime(11, 0)), QStringLiteral("compta"), QStringLiteral("client"), Base},
                       {Entry(0, QStringLiteral("CORRIGÉ00"), 1250, 1300)});
        // Wallet 0's second correction moves paid from 1250 to 1300, adding 50 to the expected
        // paid total. It is the 46th correction but not a 46th wallet.
        paid.Add(TBcd(50, 2));

        // Both bounds are included, while the commits dated the day before and the day after fall
        // outside.
        const TJournalReading reading = TJournalReader(journalDir.path()).Period(QDate(2026, 11, 30), QDate(2026, 12, 1));
        QCOMPARE(reading.Damaged.size(), 1);
        // The record context repeats the period and database, so commits from another database are
        // excluded even when they fall inside the period.
        const TReportDocument document =
            CorrectionRecord(reading, {QDate(2026, 11, 30), QDate(2026, 12, 1), Base, QDateTime(QDate(2026, 12, 13), QTime(16, 5)), QStringLiteral("compta")});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("bordereau.pdf"));
        ReportOutput::WritePdf(document, pdf);
        PdfText::Keep(pdf, QStringLiteral("bordereau.pdf"));
        QCOMPARE(PdfText::Pages(pdf), 3);
        // The record is printed in landscape, unlike the 130-wallet grid.
        QVERIFY(PdfText::Landscape(pdf));

        const QString text = PdfText::Text(pdf);
        const QString first = PdfText::Text(pdf, 1);
        for (const QString& heading : {QStringLiteral("Bordereau des corrections du 30/11/2026 au 01/12/2026"),
                                       QStringLiteral("Période : du 30/11/2026 au 01/12/2026 inclus"), QStringLiteral("Base de données : ") + Base,
                                       QStringLiteral("1 correction d'autres bases de données n'est pas reprise."),
                                       QStringLiteral("Attention : 1 ligne du journal, endommagée ou écrite à moitié, n'a pas pu être lue"),
                                       QStringLiteral("journal-2026-11.csv, ligne 14")})
            QVERIFY2(first.contains(heading), qPrintable(heading + QStringLiteral("\n---\n") + first));
        for (int page = 1; page <= 3; ++page) {
            const QString pageText = PdfText::Text(pdf, page);
            QVERIFY2(pageText.contains(QStringLiteral("Page %1 / 3").arg(page)), qPrintable(pageText));
            for (const QString& title : {QStringLiteral("Date et heure"), QStringLiteral("Opérateur"), QStringLiteral("Porte-monnaie"),
                                         QStringLiteral("Solde antérieur"), QStringLiteral("Payé"), QStringLiteral("Consommé")})
                QVERIFY2(pageText.contains(title), qPrintable(QStringLiteral("page %1 lacks %2").arg(page).arg(title)));
        }
        // Each corrected name is followed by the shared first name on the record.
        for (const QString& name : std::as_const(names))
            QVERIFY2(text.contains(name + QStringLiteral(" Jeanne")), qPrintable(name));
        for (const char* absent : {"AVANTVEILLE", "LENDEMAIN", "AILLEURS", "DEMI"})
            QVERIFY2(!text.contains(QLatin1String(absent)), absent);
        // oldest first, over the month's end
        QVERIFY(text.indexOf(QStringLiteral("CORRIGÉ44")) < text.indexOf(QStringLiteral("CORRIGÉ50")));
        // before → after and the difference; a deletion said so
        QVERIFY(text.contains(QStringLiteral("10,12 → 12,86")));
        // For id 12, paid goes from 10,12 before to 12,86 after, which gives +2,74 on the line
        // carrying its badge 7012.
        QVERIFY(PdfText::LineWith(text, QStringLiteral("badge 7012")).contains(QStringLiteral("+2,74")));
        // Id 14 is deleted, so only its paid value before the correction is shown.
        QVERIFY(text.contains(QStringLiteral("10,14 → supprimé")));
        QVERIFY(text.contains(QStringLiteral("Porte-monnaie SUPPRIMÉ")));
        QVERIFY(text.contains(QStringLiteral("badge 7012 · Restauration, Forfait · 2026, trimestre 1")));
        QVERIFY(text.contains(QStringLiteral("(vide) → 0,25")));
        // the sums of the differences, exact, and the wallets counted once
        const QString last = PdfText::Text(pdf, 3);
        const QString totals = PdfText::LineWith(last, QStringLiteral("Total des écarts"));
        // a deletion takes its amounts away: 4 × 1,50 of previous balance; 42 consumptions of 0,25
        QVERIFY2(totals.contains(QStringLiteral("+6,00")) && totals.contains(u'+' + paid.ToString(u',')) && totals.contains(QStringLiteral("+10,50")),
                 qPrintable(totals));
        // The expected count is 45 distinct ids, from 46 corrections that include four deletions.
        QVERIFY2(last.contains(QStringLiteral("Nombre de porte-monnaie corrigés : 45 (46 corrections validées, dont 4 suppressions).")), qPrintable(last));
        QVERIFY(last.contains(QStringLiteral("Date :")));
        QVERIFY(last.contains(QStringLiteral("Nom et signature :")));
        QVERIFY(last.contains(QStringLiteral("Édité le 13/12/2026 à 16:05 par compta")));
    }

    // An empty journal folder and a one-day period. The result must be a single page that names
    // the day once, says no correction was validated and still keeps the signature block.
    void aRecordOfNothingStillSigns()
    {
        QTemporaryDir journalDir;
        const TJournalReading reading = TJournalReader(journalDir.path()).Period(QDate(2026, 12, 13), QDate(2026, 12, 13));
        const TReportDocument document =
            CorrectionRecord(reading, {QDate(2026, 12, 13), QDate(2026, 12, 13), Base, QDateTime::currentDateTime(), QStringLiteral("compta")});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("bordereau.pdf"));
        ReportOutput::WritePdf(document, pdf);
        QCOMPARE(PdfText::Pages(pdf), 1);
        const QString text = PdfText::Text(pdf);
        QVERIFY(text.contains(QStringLiteral("Bordereau des corrections du 13/12/2026")));
        QVERIFY(text.contains(QStringLiteral("Période : la journée du 13/12/2026")));
        QVERIFY(text.contains(QStringLiteral("Aucune correction validée sur cette période.")));
        QVERIFY(text.contains(QStringLiteral("Nom et signature :")));
    }

    // The target lies in a subfolder that was never created, so WritePdf must throw, with a
    // message that starts with the path, and leave no file there. QFAIL is reached only if nothing
    // was thrown.
    void aPdfThatCannotBeWrittenSaysWhy()
    {
        TClientDataSet data;
        Open(data, ManyWallets(2));
        const TReportDocument document = GridReport(data, GridColumns(), {QStringLiteral("Porte-monnaie"), {}, {}, QDateTime::currentDateTime(), Base, QStringLiteral("compta"), {}});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("absent/grille.pdf"));
        try {
            ReportOutput::WritePdf(document, pdf);
            QFAIL("written into a folder that does not exist");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().startsWith(QStringLiteral("Impossible d'écrire le fichier ") + pdf), qPrintable(e.Message()));
        }
        QVERIFY(!QFile::exists(pdf));
    }
};

TERVANE_TEST_MAIN(TestReports)
#include "tst_reports.moc"
