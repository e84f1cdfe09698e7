// The windows of paper and history, driven as an operator would: a wallet's history from the
// journal (corrected three times, never corrected, deleted, near a damaged line), the period
// of the record of corrections and where it goes, and Qt's print preview of a document.
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "testsupport/WalletsInMemory.h"
#include "data/Journal.h"
#include "platform/widgets/Dialogs.h"
#include "reports/CorrectionRecordDialog.h"
#include "reports/GridReport.h"
#include "reports/ReportOutput.h"
#include "reports/WalletHistoryDialog.h"
#include "PdfText.h"

#include <QDateEdit>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Base goes into every journal context that At builds and is also the base handed to the dialogs.
const QString Base = QStringLiteral("serveur:C:\\Tervane\\database\\data.gdb");

// Builds one journal entry for a wallet. Its name comes from the id and its badge is 7000 + id.
// Before and After each hold a TBcd of -150 with 2 decimals, the paid amount with 2 decimals, and
// a null QVariant. For example, paidBefore 1000 shows as "10,00" in the history. A deleted entry
// has no After.
TJournalEntry Entry(qint32 id, qint64 paidBefore, qint64 paidAfter, bool deleted = false)
{
    TJournalEntry e;
    e.WalletId = id;
    e.Nom = QStringLiteral("DUPONT%1").arg(id);
    e.Prenom = QStringLiteral("Jeanne");
    e.Service = QStringLiteral("Restauration");
    e.SousService = QStringLiteral("Forfait");
    e.Annee = 2026;
    e.Trimestre = 1;
    e.Badge = 7000 + id;
    e.Deleted = deleted;
    // The null third value is shown as "(vide)" in the history table.
    e.Before = {QVariant::fromValue(TBcd(-150, 2)), QVariant::fromValue(TBcd(paidBefore, 2)), QVariant()};
    if (!deleted)
        e.After = {QVariant::fromValue(TBcd(-150, 2)), QVariant::fromValue(TBcd(paidAfter, 2)), QVariant()};
    return e;
}

// The account "client" is what the history shows as "compta (compte client)".
TJournalContext At(const QDateTime& when, const QString& user = QStringLiteral("compta"))
{
    return {when, user, QStringLiteral("client"), Base};
}

// Wallet 42 corrected three times over two months, 44 corrected then deleted, others around.
void WriteJournal(const QString& folder)
{
    // Wallet 42 is corrected on three dates, the second time by another user. Wallet 44 is
    // corrected at 11:00 and deleted at 11:05. Wallets 41 and 420 share appends with them, and 420
    // must not appear in 42's history.
    const TJournal journal(folder);
    journal.Append(At(QDateTime(QDate(2025, 12, 5), QTime(9, 0))), {Entry(41, 0, 1), Entry(42, 1000, 1100)});
    journal.Append(At(QDateTime(QDate(2026, 1, 20), QTime(14, 30)), QStringLiteral("direction")), {Entry(420, 1, 2), Entry(42, 1100, 1350)});
    journal.Append(At(QDateTime(QDate(2026, 2, 2), QTime(11, 0))), {Entry(44, 300, 250)});
    journal.Append(At(QDateTime(QDate(2026, 2, 2), QTime(11, 5))), {Entry(42, 1350, -20), Entry(44, 250, 250, true)});
}

// The table's texts, row by row.
QList<QStringList> Cells(const QTableWidget* table)
{
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row.append(table->item(r, c) ? table->item(r, c)->text() : QString());
        rows.append(row);
    }
    return rows;
}

} // namespace

class TestReportDialogs : public QObject {
    Q_OBJECT
private slots:
    // Each test's shown dialogs are collected in FShown through Dialogs::Scripted. cleanup clears
    // the pointer, the scripted file name and the list, so nothing carries over to the next test.
    void init() { Dialogs::Scripted().Shown = &FShown; }
    void cleanup()
    {
        Dialogs::Scripted().Shown = nullptr;
        Dialogs::Scripted().FileName.clear();
        FShown.clear();
    }

    void historyOfAWalletCorrectedThreeTimes()
    {
        QTemporaryDir dir;
        WriteJournal(dir.path());
        bool seen = false;
        // WhenModal sets up a callback for the next modal dialog of that type. seen then shows
        // that the callback really ran during ShowWalletHistory.
        WhenModal<TWalletHistoryDialog>([&](TWalletHistoryDialog* dialog) {
            seen = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Historique de ce porte-monnaie"));
            QVERIFY(dialog->Intro->text().contains(QStringLiteral("DUPONT42 Jeanne (Restauration, Forfait, 2026, trimestre 1)")));
            QVERIFY(dialog->Table->isVisible());
            // The newest row comes first, and amounts are cents shown with a comma: 1350 gives
            // "13,50" and -20 gives "-0,20".
            QCOMPARE(Cells(dialog->Table),
                     (QList<QStringList>{
                         {"02/02/2026 11:05:00", "compta (compte client)", "modification", "-1,50 → -1,50", "13,50 → -0,20", "(vide) → (vide)"},
                         {"20/01/2026 14:30:00", "direction (compte client)", "modification", "-1,50 → -1,50", "11,00 → 13,50", "(vide) → (vide)"},
                         {"05/12/2025 09:00:00", "compta (compte client)", "modification", "-1,50 → -1,50", "10,00 → 11,00", "(vide) → (vide)"},
                     }));
            // what changed stands out
            QVERIFY(dialog->Table->item(0, 4)->font().bold());
            // Column 3 went from -1,50 to -1,50, so it is not bold.
            QVERIFY(!dialog->Table->item(0, 3)->font().bold());
            // The note stays hidden when there are rows and nothing to warn about.
            QVERIFY(!dialog->Note->isVisible());
            QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
            QVERIFY(!dialog->isVisible());
        });
        ShowWalletHistory(nullptr, dir.path(), 42, Base, QStringLiteral("DUPONT42 Jeanne (Restauration, Forfait, 2026, trimestre 1)"));
        QVERIFY(seen);
    }

    void aWalletNeverCorrectedSaysSo()
    {
        QTemporaryDir dir;
        WriteJournal(dir.path());
        bool seen = false;
        WhenModal<TWalletHistoryDialog>([&](TWalletHistoryDialog* dialog) {
            seen = true;
            // Wallet 43 is in no journal entry, so the table is hidden and the note explains why.
            QVERIFY(!dialog->Table->isVisible());
            QVERIFY(dialog->Note->isVisible());
            QVERIFY2(dialog->Note->text().startsWith(QStringLiteral("Ce porte-monnaie n'a jamais été corrigé")), qPrintable(dialog->Note->text()));
        });
        ShowWalletHistory(nullptr, dir.path(), 43, Base, QStringLiteral("DUPONT43 Jeanne"));
        QVERIFY(seen);
        // no journal at all: the same
        seen = false;
        WhenModal<TWalletHistoryDialog>([&](TWalletHistoryDialog* dialog) {
            seen = true;
            QVERIFY(dialog->Note->text().startsWith(QStringLiteral("Ce porte-monnaie n'a jamais été corrigé")));
        });
        // A journal folder that does not exist gives the same note, not an error.
        ShowWalletHistory(nullptr, dir.filePath(QStringLiteral("absent")), 42, Base, QStringLiteral("DUPONT42 Jeanne"));
        QVERIFY(seen);
    }

    void aDeletedWalletShowsItsDeletion()
    {
        QTemporaryDir dir;
        WriteJournal(dir.path());
        bool seen = false;
        WhenModal<TWalletHistoryDialog>([&](TWalletHistoryDialog* dialog) {
            seen = true;
            const QList<QStringList> cells = Cells(dialog->Table);
            // Wallet 44 has two rows, the deletion first. A deleted entry shows "supprimé" after
            // each old value, where 250 shows as "2,50".
            QCOMPARE(cells.size(), 2);
            QCOMPARE(cells[0], (QStringList{"02/02/2026 11:05:00", "compta (compte client)", "suppression", "-1,50 → supprimé", "2,50 → supprimé",
                                            "(vide) → supprimé"}));
            QCOMPARE(cells[1][2], QStringLiteral("modification"));
            QVERIFY(dialog->Note->isVisible());
            // The note gives the date, the time to the minute and the user of the deletion.
            QCOMPARE(dialog->Note->text(), QStringLiteral("Ce porte-monnaie a été supprimé le 02/02/2026 à 11:05 par compta."));
        });
        ShowWalletHistory(nullptr, dir.path(), 44, Base, QStringLiteral("DUPONT44 Jeanne"));
        QVERIFY(seen);
    }

    void aDamagedLineMayConcernTheWallet()
    {
        QTemporaryDir dir;
        WriteJournal(dir.path());
        // Appends a line to the journal file for 20 January that cannot be read as an entry.
        QFile file(TJournal(dir.path()).LocalFileFor(QDate(2026, 1, 20)));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write("20/01/2026;15:00:00;compta;client;serveur:C:\\Tervane\\database\\data.gdb;4");
        file.close();
        bool seen = false;
        WhenModal<TWalletHistoryDialog>([&](TWalletHistoryDialog* dialog) {
            seen = true;
            // The three readable rows still show, and the note gives the count, the file and the
            // line number of the damaged line.
            QCOMPARE(dialog->Table->rowCount(), 3);
            QVERIFY(dialog->Note->isVisible());
            QCOMPARE(dialog->Note->text(), QStringLiteral("Attention : 1 ligne endommagée du journal n'a pas pu être lue ; elle pourrait concerner ce "
                                                          "porte-monnaie (journal-2026-01.csv, ligne 4)."));
        });
        ShowWalletHistory(nullptr, dir.path(), 42, Base, QStringLiteral("DUPONT42 Jeanne"));
        QVERIFY(seen);
    }

    void theRecordAsksAPeriod()
    {
        TCorrectionRecordDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bordereau des corrections"));
        const QDate today = QDate::currentDate();
        // The period starts and ends on today.
        QCOMPARE(dialog.First(), today);
        QCOMPARE(dialog.Last(), today);
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels.append(label->text());
        QVERIFY2(labels.contains(QStringLiteral("Du")) && labels.contains(QStringLiteral("Au")), qPrintable(labels.join(u'|')));
        QCOMPARE(dialog.PreviewButton->text(), QStringLiteral("Aperçu avant impression…"));
        QCOMPARE(dialog.PdfButton->text(), QStringLiteral("Enregistrer en PDF…"));
        QCOMPARE(dialog.CloseButton->text(), QStringLiteral("Fermer"));
        // a period never ends before it starts, nor after today
        dialog.LastEdit->setDate(today.addDays(-10));
        QCOMPARE(dialog.First(), today.addDays(-10));
        // Setting First after Last pushes Last forward to it, to today-3.
        dialog.FirstEdit->setDate(today.addDays(-3));
        QCOMPARE(dialog.Last(), today.addDays(-3));
        // A Last after today is held at today.
        dialog.LastEdit->setDate(today.addDays(5));
        QCOMPARE(dialog.Last(), today);
    }

    void theRecordSavedAsPdf()
    {
        QTemporaryDir dir;
        const TJournal journal(dir.path());
        const QDate today = QDate::currentDate();
        // Corrections are made on today-1, today at 00:00:01, and today-2. The period from today-1
        // to today keeps wallets 1 and 2, so the count is 2.
        journal.Append(At(QDateTime(today.addDays(-1), QTime(16, 0))), {Entry(1, 100, 200)});
        journal.Append(At(QDateTime(today, QTime(0, 0, 1))), {Entry(2, 100, 300)});
        journal.Append(At(QDateTime(today.addDays(-2), QTime(16, 0))), {Entry(3, 100, 400)});
        const QString pdf = dir.filePath(QStringLiteral("bordereau.pdf"));
        // The scripted file name answers the save dialog, whose title FShown then records.
        Dialogs::Scripted().FileName = pdf;
        WhenModal<TCorrectionRecordDialog>([&](TCorrectionRecordDialog* dialog) {
            dialog->FirstEdit->setDate(today.addDays(-1));
            QTest::mouseClick(dialog->PdfButton, Qt::LeftButton);
        });
        ShowCorrectionRecord(nullptr, {dir.path(), Base, QStringLiteral("compta"), dir.path()});
        QCOMPARE(FShown, QStringList{QStringLiteral("Enregistrer en PDF")});
        const QString text = PdfText::Text(pdf);
        QVERIFY2(text.contains(QStringLiteral("DUPONT1 Jeanne")) && text.contains(QStringLiteral("DUPONT2 Jeanne")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("DUPONT3 Jeanne")));
        QVERIFY(text.contains(QStringLiteral("Nombre de porte-monnaie corrigés : 2")));

        // closed without a choice: nothing written
        QVERIFY(QFile::remove(pdf));
        // Closing without picking an output writes no file.
        WhenModal<TCorrectionRecordDialog>([&](TCorrectionRecordDialog* dialog) { QTest::mouseClick(dialog->CloseButton, Qt::LeftButton); });
        ShowCorrectionRecord(nullptr, {dir.path(), Base, QStringLiteral("compta"), dir.path()});
        QVERIFY(!QFile::exists(pdf));
    }

    void theRecordInPrintPreview()
    {
        QTemporaryDir dir;
        const TJournal journal(dir.path());
        // One append holds one correction and one deletion, and the record fits on one page.
        journal.Append(At(QDateTime::currentDateTime()), {Entry(1, 100, 200), Entry(2, 100, 300, true)});
        int previewed = 0;
        WhenModal<TCorrectionRecordDialog>([&](TCorrectionRecordDialog* dialog) { QTest::mouseClick(dialog->PreviewButton, Qt::LeftButton); });
        // The second callback catches the preview opened from inside the first dialog.
        WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
            auto* pages = preview->findChild<QPrintPreviewWidget*>();
            QVERIFY(pages);
            previewed = pages->pageCount();
            QVERIFY(preview->windowTitle().contains(QStringLiteral("Bordereau des corrections du ")));
        });
        ShowCorrectionRecord(nullptr, {dir.path(), Base, QStringLiteral("compta"), dir.path()});
        QCOMPARE(previewed, 1);
    }

    void theGridInPrintPreview()
    {
        using namespace WalletsInMemory;
        QList<TWallet> wallets;
        // 130 wallets, with names padded to three digits, ÉLÈVE001 to ÉLÈVE130, and badges 5000 +
        // i.
        for (int i = 1; i <= 130; ++i)
            wallets.append({i, QStringLiteral("ÉLÈVE%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("Prénom"), 5000 + i, {i * 10, i * 250, i * 99}});
        TClientDataSet data;
        Open(data, wallets);
        const QList<TGridReportColumn> columns{{NomField, QStringLiteral("NOM")}, {PrenomField, QStringLiteral("PRENOM")},
                                               {PayeField, QStringLiteral("Payé")}, {ConsoField, QStringLiteral("Conso")}};
        const TReportDocument document = GridReport(data, columns, {QStringLiteral("Porte-monnaie"), {}, {}, QDateTime::currentDateTime(), Base,
                                                                   QStringLiteral("compta"), {}});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("grille.pdf"));
        // The PDF is written first so that the preview's page count can be compared with the count
        // pdfinfo reports.
        ReportOutput::WritePdf(document, pdf);
        int previewed = 0;
        // Starting from Landscape makes the Portrait check fail if the preview callback never
        // runs.
        QPageLayout::Orientation orientation = QPageLayout::Landscape;
        WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
            auto* pages = preview->findChild<QPrintPreviewWidget*>();
            QVERIFY(pages);
            previewed = pages->pageCount();
            orientation = pages->orientation();
        });
        ReportOutput::Preview(nullptr, document);
        // the same pages as the PDF
        QCOMPARE(previewed, PdfText::Pages(pdf));
        // The 130 rows need at least three pages, and four columns keep the pages in portrait.
        QVERIFY(previewed >= 3);
        QCOMPARE(orientation, QPageLayout::Portrait);
    }

private:
    // Titles of the dialogs shown through Dialogs during a test, filled through the pointer set in
    // init.
    QStringList FShown;
};

TERVANE_TEST_MAIN(TestReportDialogs)
#include "tst_report_dialogs.moc"
