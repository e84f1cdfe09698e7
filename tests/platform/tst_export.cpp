// The export for a spreadsheet: byte for byte what it always wrote, and with the loaded values
// beside the shown ones, the difference, which wallets are corrected and the deletions not yet
// validated.
#include "testsupport/TestPrefix.h"
#include "testsupport/WalletsInMemory.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetExport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace WalletsInMemory;

namespace {

// The grid's columns as the window exports them.
std::vector<TExportColumn> GridColumns()
{
    // Each pair binds a dataset field to the header text written for it, and the vector's order is
    // the column order of the file, as the expected header line shows.
    return {{NomField, QStringLiteral("NOM")},         {PrenomField, QStringLiteral("PRENOM")}, {BadgeField, QStringLiteral("Badge")},
            {SoldeField, QStringLiteral("SoldeAnterieur")}, {PayeField, QStringLiteral("Payé")},     {ConsoField, QStringLiteral("Conso")},
            {ServiceField, QStringLiteral("Service")},     {SServiceField, QStringLiteral("SService")}, {AnneeField, QStringLiteral("annee")},
            {TrimestreField, QStringLiteral("Trimestre")}};
}

// Amounts are in cents, in the order SoldeAnterieur, Payé, Conso: -150 is written as -1,50. Wallet
// 2's name holds a semicolon and a quote to force quoting. Its null badge exports as an empty
// cell. Wallet 3 has every amount null and its own Service and SService. The others export as
// Restauration and Forfait.
QList<TWallet> Wallets()
{
    return {
        {1, QStringLiteral("DUPONT"), QStringLiteral("Jean"), 1001, {-150, 1000, 500}},
        {2, QStringLiteral("D'ARCY; Jo"), QStringLiteral("Éloïse"), QVariant(), {0, 1000, std::nullopt}},
        {3, QStringLiteral("MARTIN"), QString(), 1003, {std::nullopt, std::nullopt, std::nullopt}, QStringLiteral("Garderie"), QStringLiteral("Ticket")},
        {4, QStringLiteral("PARTI"), QStringLiteral("Léa"), 1004, {200, 300, 400}},
    };
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array, so the comparison fails instead of the
    // helper throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dialect read back: fields of each line, quotes undone.
QList<QStringList> Rows(const QByteArray& bytes)
{
    QList<QStringList> rows;
    // Skips the three-byte UTF-8 byte order mark the export puts first, as the expected bytes
    // show; without this the first header field would carry it.
    const QString text = QString::fromUtf8(bytes.mid(3));
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one literal quote, and a single quote
            // closes the field, so "D'ARCY; Jo" keeps its semicolon.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            fields.append(field);
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields.append(field);
            field.clear();
            rows.append(fields);
            fields.clear();
            // Steps over the LF that ends the pair.
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void theDefaultExportIsTheGrid()
    {
        TClientDataSet data;
        Open(data, Wallets());
        // Wallet 2's Payé goes from 1000 to 1250 cents. The plain export writes only the corrected
        // 12,50, never the loaded 10,00.
        Correct(data, 2, PayeField, Cents(1250));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("export.csv"));
        QVERIFY(ExportCsv(data, GridColumns(), file));
        // exactly what the export has always written: the values shown, nothing more
        QCOMPARE(Read(file), QByteArray("\xEF\xBB\xBF"
                                        "NOM;PRENOM;Badge;SoldeAnterieur;Payé;Conso;Service;SService;annee;Trimestre\r\n"
                                        "DUPONT;Jean;1001;-1,50;10,00;5,00;Restauration;Forfait;2025;1\r\n"
                                        "\"D'ARCY; Jo\";Éloïse;;0,00;12,50;;Restauration;Forfait;2025;1\r\n"
                                        "MARTIN;;1003;;;;Garderie;Ticket;2025;1\r\n"
                                        "PARTI;Léa;1004;2,00;3,00;4,00;Restauration;Forfait;2025;1\r\n"));
    }

    // Four kinds of change at once: a corrected amount on wallet 2, a null filled on wallet 3, a
    // correction then a deletion on wallet 4, and an edit still open on wallet 1.
    void loadedValuesBesideTheShownOnes()
    {
        TClientDataSet data;
        Open(data, Wallets());
        Correct(data, 2, PayeField, Cents(1250));
        Correct(data, 3, ConsoField, Cents(7));
        // The deleted row later reports its loaded 2,00, not this -0,99, so a correction followed
        // by a deletion leaves only the loaded values.
        Correct(data, 4, SoldeField, Cents(-99));
        QVERIFY(data.Locate(QStringLiteral("ID"), 4, {}));
        data.Delete();
        // a cell being typed counts as shown
        QVERIFY(data.Locate(QStringLiteral("ID"), 1, {}));
        data.Edit();
        data.Fields(SoldeField).SetValue(Cents(-149));
        // Three changes are counted while wallet 1's edit is still open, yet that row still
        // exports as modified.
        QCOMPARE(data.ChangeCount(), 3);

        QTemporaryDir dir;
        const QString shownFile = dir.filePath(QStringLiteral("shown.csv"));
        const QString file = dir.filePath(QStringLiteral("loaded.csv"));
        QVERIFY(ExportCsv(data, GridColumns(), shownFile));
        // TExportOptions{true} adds, after each amount column, its loaded value and the
        // difference. It also adds a last column that marks rows with pending changes.
        QVERIFY(ExportCsv(data, GridColumns(), file, {}, TExportOptions{true}));
        const QList<QStringList> rows = Rows(Read(file));
        QCOMPARE(rows.first(), (QStringList{"NOM", "PRENOM", "Badge", "SoldeAnterieur", "SoldeAnterieur avant correction",
                                            "SoldeAnterieur écart (corrigé - avant)", "Payé", "Payé avant correction", "Payé écart (corrigé - avant)",
                                            "Conso", "Conso avant correction", "Conso écart (corrigé - avant)", "Service", "SService", "annee",
                                            "Trimestre", "Correction non validée"}));
        QCOMPARE(rows.size(), 5);
        // The difference is corrected minus loaded: -1,49 - (-1,50) = 0,01, while the untouched
        // Payé and Conso show 0,00.
        QCOMPARE(rows[1], (QStringList{"DUPONT", "Jean", "1001", "-1,49", "-1,50", "0,01", "10,00", "10,00", "0,00", "5,00", "5,00", "0,00",
                                       "Restauration", "Forfait", "2025", "1", "modifié"}));
        // 12,50 - 10,00 = 2,50. Conso is null both loaded and shown, so all three of its cells
        // stay empty.
        QCOMPARE(rows[2], (QStringList{"D'ARCY; Jo", "Éloïse", "", "0,00", "0,00", "0,00", "12,50", "10,00", "2,50", "", "", "", "Restauration",
                                       "Forfait", "2025", "1", "modifié"}));
        // a null loaded counts as zero
        QCOMPARE(rows[3], (QStringList{"MARTIN", "", "1003", "", "", "", "", "", "", "0,07", "", "0,07", "Garderie", "Ticket", "2025", "1", "modifié"}));
        // the deleted wallet comes last, with what it held as loaded: the difference takes it all
        QCOMPARE(rows[4], (QStringList{"PARTI", "Léa", "1004", "", "2,00", "-2,00", "", "3,00", "-3,00", "", "4,00", "-4,00", "Restauration",
                                       "Forfait", "2025", "1", "supprimé"}));

        // the columns shown hold what the plain export holds
        const QList<QStringList> shown = Rows(Read(shownFile));
        // The header and three wallets: the deleted wallet does not appear in the plain export.
        QCOMPARE(shown.size(), 4);
        for (int r = 0; r < shown.size(); ++r) {
            QStringList kept = rows[r];
            kept.removeLast();
            // Indices go from highest to lowest so each removal leaves the lower ones in place: 11
            // and 10 belong to Conso, 8 and 7 to Payé, 5 and 4 to SoldeAnterieur. Only the first
            // four rows are compared, so the deleted wallet's row is left out.
            for (const int added : {11, 10, 8, 7, 5, 4})
                kept.removeAt(added);
            QCOMPARE(kept, shown[r]);
        }
    }

    // Without corrections the status cell is empty on every row, and the loaded SoldeAnterieur,
    // column 4, repeats the shown one, column 3.
    void nothingCorrectedLeavesNothingPending()
    {
        TClientDataSet data;
        Open(data, Wallets());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("loaded.csv"));
        QVERIFY(ExportCsv(data, GridColumns(), file, {}, TExportOptions{true}));
        const QList<QStringList> rows = Rows(Read(file));
        QCOMPARE(rows.size(), 5);
        for (int r = 1; r < rows.size(); ++r) {
            QCOMPARE(rows[r].last(), QString());
            QCOMPARE(rows[r][4], rows[r][3]);
        }
    }

    // A file that cannot be written is the export's own failure, naming the file, and leaves
    // nothing behind under that name.
    void aFileThatCannotBeWrittenIsAnExportError()
    {
        TClientDataSet data;
        Open(data, Wallets());
        QTemporaryDir dir;
        // The "absent" folder is never created inside the temporary directory, so the file cannot
        // be opened for writing.
        const QString file = dir.filePath(QStringLiteral("absent/export.csv"));
        try {
            // Here the failure comes as an exception, not as a false return, so QFAIL is reached
            // only if nothing is thrown.
            ExportCsv(data, GridColumns(), file);
            QFAIL("an export into a missing folder was said written");
        } catch (const EExportError& e) {
            QVERIFY2(e.Message().startsWith(QStringLiteral("Impossible d'écrire le fichier %1 : ").arg(file)), qPrintable(e.Message()));
            QVERIFY2(e.Message().endsWith(QStringLiteral("Aucun fichier n'a été enregistré sous ce nom.")), qPrintable(e.Message()));
        }
        // The file must not exist after the failure, not even empty or partly written.
        QVERIFY(!QFile::exists(file));
    }
};

TERVANE_TEST_MAIN(TestExport)
#include "tst_export.moc"
