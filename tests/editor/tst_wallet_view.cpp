// How the wallet window shows and reaches its wallets, driven as an operator would: money
// shown whole, a layout kept across starts, the sort on a title click, the find bar, filters
// of the loaded wallets, the keys, the free condition's errors in the operator's terms and a
// window that lays out.
#include "testsupport/Folded.h"
#include "testsupport/WalletWindow.h"
#include "editor/ConditionErrors.h"
#include "editor/GridActions.h"
#include "editor/GridLayoutMemory.h"
#include "editor/WalletGridView.h"
#include "platform/dataset/DataSetExport.h"
#include "platform/registry/Registry.h"
#include "platform/values/Bcd.h"
#include "platform/widgets/ElidedLabel.h"
#include "platform/widgets/FindBar.h"
#include "platform/widgets/GridColumnWidths.h"
#include "platform/widgets/GridSort.h"
#include "platform/widgets/QtTranslations.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QCompleter>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <optional>

namespace {

// Indices of the grid columns the tests address by number; the three amount columns, named
// elsewhere, are used as Solde, Payé, Conso in consecutive order, since `c - SoldeColumn` indexes
// lists of three.
constexpr int NomColumn = 0;
constexpr int BadgeColumn = 2;
constexpr int AnneeColumn = 8;

// A value of a column as the sort must see it, read from the dataset: null, a number, or text.
struct TKey {
    // True by default, so a key read from an invalid variant stays null and sorts before every
    // value.
    bool Null = true;
    // Holds a BCD amount as its units, or any other non-text value as a 64-bit integer; zero for
    // text keys.
    qint64 Number = 0;
    QString Text;
};

// Builds the sort key of one record and field straight from the dataset, independent of the grid,
// so the tests can compute the expected order on their own.
TKey KeyOf(const TClientDataSet& ds, int recIndex, int field)
{
    const QVariant v = ds.ValueAt(recIndex, field);
    TKey key;
    if (!v.isValid())
        return key;
    key.Null = false;
    // BCD amounts are compared by their integer units, so two amounts order exactly, with no
    // floating-point rounding.
    if (v.metaType() == QMetaType::fromType<TBcd>())
        key.Number = v.value<TBcd>().Units();
    else if (v.metaType().id() == QMetaType::QString)
        key.Text = v.toString();
    else
        key.Number = v.toLongLong();
    return key;
}

// -1, 0, 1: nulls first, numbers by value, text by its folded letters then its accents
int Compare(const TKey& a, const TKey& b)
{
    // One null and one value: the null sorts first (-1 when `a` is the null); two nulls tie at 0.
    if (a.Null || b.Null)
        return a.Null == b.Null ? 0 : a.Null ? -1 : 1;
    // Only when neither key has text are the numbers compared, so number columns order by value
    // and not as strings.
    if (a.Text.isEmpty() && b.Text.isEmpty())
        return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
    // A difference in the folded forms decides first, so case and accents only break ties between
    // names that `Folded` makes equal.
    if (const int c = Folded(a.Text).compare(Folded(b.Text)))
        return c < 0 ? -1 : 1;
    const int c = a.Text.toUpper().normalized(QString::NormalizationForm_D).compare(b.Text.toUpper().normalized(QString::NormalizationForm_D));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Reads the wallet id in field 0 of every record, in record order; the tests take that order as
// the row order shown in the grid.
QList<int> ShownIds(const TWindow& w)
{
    QList<int> ids;
    for (int r = 0; r < w.Data().RecordCount(); ++r)
        ids.append(w.Data().ValueAt(r, 0).toInt());
    return ids;
}

int CurrentId(const TWindow& w)
{
    // RecNo is 1-based, so record N sits at index N-1; a RecNo of 0, with no current record, gives
    // id 0.
    return w.Data().RecNo() > 0 ? w.Data().ValueAt(w.Data().RecNo() - 1, 0).toInt() : 0;
}

void ClickTitle(TWindow& w, int column)
{
    QHeaderView* header = w.Window->DBGrid1->horizontalHeader();
    // Clicks the middle of the section, measured in the header viewport's coordinates, which is
    // where `mouseClick` sends the event.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QString HeaderToolTip(TWindow& w, int column)
{
    QHeaderView* header = w.Window->DBGrid1->horizontalHeader();
    // Any tooltip still showing is hidden first, so a visible tooltip afterwards can only come
    // from this help event.
    QToolTip::hideText();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    // A synthetic tooltip request at the centre of the title, with the global position the tooltip
    // needs; the result is empty when the header shows none.
    QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Whether the text of every row of a column is drawn whole, in the bold of corrected values too.
QString FirstCutText(const TWindow& w, int column)
{
    // Returns the first cell text that would be elided, or an empty string when every row fits in
    // the column's text room in both the plain and the bold font.
    TDBGrid* grid = w.Window->DBGrid1;
    QFont bold = grid->font();
    bold.setBold(true);
    // Measures against the room the column's own width helper leaves for text, not against the raw
    // width, so cell margins are counted.
    const int room = TGridColumnWidths::TextRoom(grid, grid->columnWidth(column));
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        const QString text = grid->model()->index(r, column).data().toString();
        for (const QFont& font : {grid->font(), bold})
            if (QFontMetrics(font).elidedText(text, Qt::ElideRight, room) != text)
                return text;
    }
    return {};
}

} // namespace

// Qt Test class: each private slot is one test, and a slot ending in `_data` supplies the rows its
// namesake is run with.
class TestWalletView : public QObject {
    Q_OBJECT
private slots:
    // --- money shown whole, and the layout kept ------------------------------------------

    void amountsAreNeverCut_data()
    {
        QTest::addColumn<QString>("amount");
        // Short, long, negative and thirteen-digit amounts, each set on one wallet in all three
        // amount columns.
        for (const char* amount : {"0.01", "9.99", "1234.50", "12345.50", "999999.99", "-0.01", "-1234.50", "-12345.50",
                                   "9999999999999.99", "-9999999999999.99"})
            QTest::newRow(amount) << QString::fromLatin1(amount);
    }
    void amountsAreNeverCut()
    {
        QFETCH(QString, amount);
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // The amount is written straight into wallet 3 before the window loads, so the widths must
        // come from the loaded data.
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = %1, SOLDE_ANTERIEUR = %1, CONSOMME = %1 where ID = 3").arg(amount));
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4)"));
        QCOMPARE(w.Data().RecordCount(), 3);
        // Minimum widths of Solde, Payé and Conso, in that column order; a long value may widen a
        // column but never narrows it below these.
        const QList<int> designed = {56, 42, 43};
        for (int c : {SoldeColumn, PayeColumn, ConsoColumn}) {
            QVERIFY2(FirstCutText(w, c).isEmpty(), qPrintable(QStringLiteral("column %1 cuts « %2 » at width %3").arg(c).arg(FirstCutText(w, c)).arg(w.Window->DBGrid1->columnWidth(c))));
            QVERIFY(w.Window->DBGrid1->columnWidth(c) >= designed[c - SoldeColumn]);
        }
        // a wider value typed widens its column too (and is drawn in bold)
        w.Type(2, PayeColumn, QStringLiteral("-9999999999999,99"));
        QCOMPARE(CellText(w, 2, PayeColumn), QStringLiteral("-9999999999999,99"));
        QVERIFY2(FirstCutText(w, PayeColumn).isEmpty(), qPrintable(FirstCutText(w, PayeColumn)));
        // and so does a wider one pasted after a narrow one, in one action
        QGuiApplication::clipboard()->setText(QStringLiteral("1,00\r\n-9999999999999,99\r\n"));
        TDBGrid* grid = w.Window->DBGrid1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, ConsoColumn));
        auto* actions = w.Window->findChild<TGridActions*>();
        QVERIFY(actions);
        actions->ActionPaste->trigger();
        QCOMPARE(grid->model()->index(0, ConsoColumn).data().toString(), QStringLiteral("1,00"));
        QCOMPARE(grid->model()->index(1, ConsoColumn).data().toString(), QStringLiteral("-9999999999999,99"));
        QVERIFY2(FirstCutText(w, ConsoColumn).isEmpty(), qPrintable(FirstCutText(w, ConsoColumn)));
    }

    void aLongTitleShowsWholeInItsTooltip()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        TWindow w(*db);
        // The amount title is too long for its designed width, so hovering it shows the whole
        // title.
        QCOMPARE(HeaderToolTip(w, SoldeColumn), QStringLiteral("SoldeAnterieur"));
        // a title that fits has none
        TGridColumnWidths* widths = w.Window->GridView->Widths();
        QCOMPARE(widths->TitleToolTip(NomColumn), QString());
        QCOMPARE(widths->TitleToolTip(SoldeColumn), QStringLiteral("SoldeAnterieur"));
        // Widened to 200 pixels, the title fits and its tooltip goes away.
        w.Window->DBGrid1->horizontalHeader()->resizeSection(SoldeColumn, 200);
        QCOMPARE(widths->TitleToolTip(SoldeColumn), QString());
    }

    void widthsAndGeometryStickAcrossSelectAndRestart()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        QRect geometry;
        {
            TWindow w(*db);
            // 113 is the designed width of NOM, before anything has been stored.
            QCOMPARE(w.Window->DBGrid1->columnWidth(NomColumn), 113);
            w.Select(QStringLiteral("pm.id < 20"));
            w.Window->DBGrid1->horizontalHeader()->resizeSection(NomColumn, 171);
            w.Window->DBGrid1->horizontalHeader()->resizeSection(AnneeColumn, 61);
            // A second selection reloads the data; the widths set by hand after the first one must
            // survive it.
            w.Select(QStringLiteral("pm.id < 30"));
            QCOMPARE(w.Window->DBGrid1->columnWidth(NomColumn), 171);
            QCOMPARE(w.Window->DBGrid1->columnWidth(AnneeColumn), 61);
            w.Window->setGeometry(40, 50, 900, 640);
            QTRY_COMPARE(w.Window->geometry().size(), QSize(900, 640));
            geometry = w.Window->geometry();
            // Closing the window is what stores the widths and geometry read below.
            QVERIFY(w.Window->close());
        }
        // in the program's registry key, beside LockTimeout
        TRegistry registry(TRegistryAccess::Read);
        QVERIFY(registry.OpenKey(QStringLiteral("\\software\\Tervane\\MajPorteMonnaie"), false));
        // Only the two columns resized by hand are stored, keyed by field name with the field's
        // own case.
        QCOMPARE(GridLayoutMemory::ParseWidths(registry.ReadString(QStringLiteral("ColumnWidths"))),
                 (QMap<QString, int>{{QStringLiteral("NOM"), 171}, {QStringLiteral("annee"), 61}}));
        {
            TWindow w(*db);
            QCOMPARE(w.Window->DBGrid1->columnWidth(NomColumn), 171);
            QCOMPARE(w.Window->DBGrid1->columnWidth(AnneeColumn), 61);
            QCOMPARE(w.Window->geometry().size(), geometry.size());
            // « Rétablir la disposition »: the designed layout, kept as such
            w.Window->GridView->ActionRestoreLayout()->trigger();
            QCOMPARE(w.Window->DBGrid1->columnWidth(NomColumn), 113);
            QCOMPARE(w.Window->DBGrid1->columnWidth(AnneeColumn), 36);
            QTRY_COMPARE(w.Window->size(), QSize(642, 550));
            QVERIFY(w.Window->close());
        }
        TWindow again(*db);
        QCOMPARE(again.Window->DBGrid1->columnWidth(NomColumn), 113);
        QCOMPARE(again.Window->size(), QSize(642, 550));
    }

    void damagedWidthsAreLeftOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // Each entry is judged on its own: a missing, non-numeric, zero or oversized width, or a
        // missing name, drops only that entry.
        QTest::newRow("good") << "NOM=120;PAYE=80" << "NOM=120;PAYE=80";
        QTest::newRow("no width") << "NOM=;PAYE=80" << "PAYE=80";
        QTest::newRow("not a number") << "NOM=large;PAYE=80" << "PAYE=80";
        QTest::newRow("zero and huge") << "NOM=0;PAYE=999999" << "";
        QTest::newRow("no name") << "=120;PAYE=80" << "PAYE=80";
        QTest::newRow("empty") << "" << "";
    }
    void damagedWidthsAreLeftOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        // Round trip through parse and write, so the kept text is what the registry would store
        // again after damaged entries are dropped.
        QCOMPARE(GridLayoutMemory::WidthsText(GridLayoutMemory::ParseWidths(text)), kept);
    }

    // --- sort on a title click -----------------------------------------------------------

    void titleClicksSortAscendingDescendingThenAsLoaded_data()
    {
        QTest::addColumn<int>("column");
        // Text, amount and number columns, because each goes through a different branch of
        // `Compare`.
        QTest::newRow("text: NOM") << NomColumn;
        QTest::newRow("text: PRENOM") << 1;
        QTest::newRow("amount: Payé") << PayeColumn;
        QTest::newRow("amount: SoldeAnterieur") << SoldeColumn;
        QTest::newRow("number: Badge") << BadgeColumn;
        QTest::newRow("number: annee") << AnneeColumn;
    }
    void titleClicksSortAscendingDescendingThenAsLoaded()
    {
        QFETCH(int, column);
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // nulls, ties, accents and case among the loaded wallets
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = null, SOLDE_ANTERIEUR = null where ID in (3, 9);"
                                   "update PORTE_MONNAIE set PAYE = 5, SOLDE_ANTERIEUR = 5 where ID in (4, 10, 11);"
                                   "update INDIVIDU set NOM = 'BÉNARD', PRENOM = 'élise', BADGE = null where ID = (select INDIVIDU from PORTE_MONNAIE where ID = 6);"
                                   "update INDIVIDU set NOM = 'Benard', PRENOM = 'Elise' where ID = (select INDIVIDU from PORTE_MONNAIE where ID = 7);"
                                   "update INDIVIDU set NOM = 'BOYER', PRENOM = null where ID = (select INDIVIDU from PORTE_MONNAIE where ID = 8)"));
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id <= 60"));
        const QList<int> loaded = ShownIds(w);
        QVERIFY(loaded.size() > 20);
        // a correction pending on a wallet goes with it
        const int corrected = loaded[1];
        w.Type(corrected, ConsoColumn, QStringLiteral("77,70"));

        const int field = w.Window->DBGrid1->GridModel()->FieldOfColumn(column)->Index();
        QList<std::pair<TKey, int>> rows;
        for (int r = 0; r < w.Data().RecordCount(); ++r)
            rows.append({KeyOf(w.Data(), r, field), loaded[r]});
        const auto idsOf = [](const QList<std::pair<TKey, int>>& sorted) {
            QList<int> ids;
            for (const auto& row : sorted)
                ids.append(row.second);
            return ids;
        };
        auto ascending = rows;
        // `std::stable_sort` keeps tied wallets in loaded order; the grid must break ties the same
        // way to match.
        std::stable_sort(ascending.begin(), ascending.end(), [](const auto& a, const auto& b) { return Compare(a.first, b.first) < 0; });
        auto descending = rows;
        // Descending uses `Compare > 0` with a stable sort, so ties stay in loaded order instead
        // of being reversed.
        std::stable_sort(descending.begin(), descending.end(), [](const auto& a, const auto& b) { return Compare(a.first, b.first) > 0; });

        QHeaderView* header = w.Window->DBGrid1->horizontalHeader();
        ClickTitle(w, column);
        QCOMPARE(ShownIds(w), idsOf(ascending));
        QCOMPARE(header->sortIndicatorSection(), column);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QVERIFY(w.Data().FieldChangedAt(w.RowOf(corrected), w.Data().FieldByName(QStringLiteral("CONSOMME")).Index()));
        QCOMPARE(CellText(w, corrected, ConsoColumn), QStringLiteral("77,70"));

        ClickTitle(w, column);
        QCOMPARE(ShownIds(w), idsOf(descending));
        QCOMPARE(header->sortIndicatorSection(), column);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // The third click drops the sort: the rows return to loaded order and the header shows no
        // indicator (-1).
        ClickTitle(w, column);
        QCOMPARE(ShownIds(w), loaded);
        QCOMPARE(header->sortIndicatorSection(), -1);

        // sorted again, the correction is written to its own wallet
        ClickTitle(w, column);
        QTest::keyClick(w.Window.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(w.Data().ChangeCount(), 0);
        QCOMPARE(Cell(*db, corrected, "CONSOMME"), QStringLiteral("77,70"));
    }

    void theExportWritesTheRowsInTheOrderShown()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id <= 30"));
        ClickTitle(w, NomColumn);
        // Two clicks on NOM leave the grid sorted descending, an order that differs from the
        // loaded one.
        ClickTitle(w, NomColumn);
        const QString file = prefix.Path() + QStringLiteral("/export.csv");
        ExportCsv(w.Data(), {{0, QStringLiteral("ID")}}, file);
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        // Lines end in CRLF or LF; the first is the "ID" heading and is removed, then the quotes
        // around each id are stripped.
        QStringList lines = QString::fromUtf8(read.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        lines.removeFirst();
        QList<int> exported;
        for (QString line : lines)
            exported.append(line.remove(u'"').toInt());
        QCOMPARE(exported, ShownIds(w));
        // The exported order must also differ from the statement order, otherwise the first
        // comparison would pass even with no sort applied.
        QVERIFY(exported != LoadedIdsInStatementOrder(w));
    }

    // --- find ------------------------------------------------------------------------------

    void findGoesRoundWithoutAccentsOrCase()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // Three spellings of the same name, in NOM or in PRENOM, so the find has to ignore both
        // case and accents.
        db->Execute(QStringLiteral("update INDIVIDU set NOM = 'BÉNARD' where ID = (select INDIVIDU from PORTE_MONNAIE where ID = 5);"
                                   "update INDIVIDU set NOM = 'Bénardeau' where ID = (select INDIVIDU from PORTE_MONNAIE where ID = 12);"
                                   "update INDIVIDU set PRENOM = 'Benard' where ID = (select INDIVIDU from PORTE_MONNAIE where ID = 20)"));
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id <= 40"));
        // the wallets that match, in the order shown, found independently
        QList<int> expected;
        const int nom = w.Data().FieldByName(QStringLiteral("NOM")).Index(), prenom = w.Data().FieldByName(QStringLiteral("PRENOM")).Index();
        // Expected matches are found independently, by folding what each row shows in NOM and
        // PRENOM.
        for (int r = 0; r < w.Data().RecordCount(); ++r)
            if (Folded(w.Data().DisplayTextAt(r, nom)).contains(QStringLiteral("BENARD")) || Folded(w.Data().DisplayTextAt(r, prenom)).contains(QStringLiteral("BENARD")))
                expected.append(w.Data().ValueAt(r, 0).toInt());
        QVERIFY2(expected.size() >= 3, qPrintable(QString::number(expected.size())));

        w.Window->DBGrid1->setFocus();
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_F, Qt::ControlModifier);
        TFindBar* bar = w.Window->GridView->FindBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), bar->Edit());
        QTest::keyClicks(bar->Edit(), QStringLiteral("benard"));
        // Typing moves to the first match at once and shows the "N sur M" count.
        QCOMPARE(CurrentId(w), expected[0]);
        QCOMPARE(bar->Result(), QStringLiteral("1 sur %1").arg(expected.size()));
        // F3 forwards to the last one, then round to the first
        for (int i = 1; i <= expected.size(); ++i) {
            QTest::keyClick(bar->Edit(), Qt::Key_F3);
            QCOMPARE(CurrentId(w), expected[i % expected.size()]);
            QCOMPARE(bar->Result(), QStringLiteral("%1 sur %2").arg(i % expected.size() + 1).arg(expected.size()));
        }
        // Shift+F3 backwards, round to the last
        QTest::keyClick(bar->Edit(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(CurrentId(w), expected.last());
        QCOMPARE(bar->Result(), QStringLiteral("%1 sur %1").arg(expected.size()));
        // a badge is found by its digits: a wallet of another pupil, all of that pupil's counted
        const int badgeField = w.Data().FieldByName(QStringLiteral("BADGE")).Index();
        // The row just after the last name match belongs to another pupil, so its badge cannot
        // match "benard".
        const int other = w.RowOf(expected.last()) + 1;
        QVERIFY(other < w.Data().RecordCount());
        const QString badge = w.Data().DisplayTextAt(other, badgeField);
        QVERIFY(!badge.isEmpty());
        int sameBadge = 0;
        // Counts every row whose badge contains these digits, including other badges that contain
        // them, since the find matches text inside the cell.
        for (int r = 0; r < w.Data().RecordCount(); ++r)
            sameBadge += w.Data().DisplayTextAt(r, badgeField).contains(badge) ? 1 : 0;
        bar->Edit()->clear();
        QTest::keyClicks(bar->Edit(), badge);
        QVERIFY(w.Data().DisplayTextAt(w.Data().RecNo() - 1, badgeField).contains(badge));
        QVERIFY2(bar->Result().endsWith(QStringLiteral(" sur %1").arg(sameBadge)), qPrintable(bar->Result()));
        bar->Edit()->clear();
        QTest::keyClicks(bar->Edit(), QStringLiteral("zzxq"));
        QCOMPARE(bar->Result(), QStringLiteral("introuvable"));
        // Esc closes it, back to the grid, which was usable all along
        QTest::keyClick(bar->Edit(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), w.Window->DBGrid1);
    }

    void closingTheFindBarKeepsTheCellToType_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("escape");
        // Tab from Payé goes to Conso, from Conso to the next row's Solde
        QTest::newRow("Payé, Esc") << PayeColumn << true;
        QTest::newRow("Conso, Esc") << ConsoColumn << true;
        QTest::newRow("Payé, the close button") << PayeColumn << false;
    }
    // The found wallet must be away from row 0, so returning to the grid has to move to it and not
    // just keep the starting cell.
    void closingTheFindBarKeepsTheCellToType()
    {
        QFETCH(int, column);
        QFETCH(bool, escape);
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        db->Execute(QStringLiteral("update INDIVIDU set NOM = 'ZÉPHYRINE' where ID = (select INDIVIDU from PORTE_MONNAIE where ID = 12)"));
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id <= 40"));
        TDBGrid* grid = w.Window->DBGrid1;
        const int nom = w.Data().FieldByName(QStringLiteral("NOM")).Index();

        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, column));
        QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
        TFindBar* bar = w.Window->GridView->FindBar();
        QCOMPARE(QApplication::focusWidget(), bar->Edit());
        QTest::keyClicks(bar->Edit(), QStringLiteral("zephyrine"));
        // the pupil's first wallet shown, away from the first row
        const int id = CurrentId(w);
        QCOMPARE(w.Data().DisplayTextAt(w.RowOf(id), nom), QStringLiteral("ZÉPHYRINE"));
        QVERIFY(w.RowOf(id) > 0);
        const QStringList before{CellText(w, id, SoldeColumn), CellText(w, id, PayeColumn), CellText(w, id, ConsoColumn)};
        if (escape) {
            QTest::keyClick(bar->Edit(), Qt::Key_Escape);
        } else {
            QToolButton* close = nullptr;
            // Picks the bar's tool button drawn with the "✕" glyph; if several carry it, the last
            // one found is used.
            for (QToolButton* button : bar->findChildren<QToolButton*>())
                close = button->text() == QStringLiteral("✕") ? button : close;
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
        }
        QVERIFY(!bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), grid);
        // After closing, the cursor is on the found wallet's row but in the column where the
        // search started.
        QCOMPARE(grid->currentIndex(), grid->model()->index(w.RowOf(id), column));
        QCOMPARE(CurrentId(w), id);

        // what is typed next goes into that cell, and only there
        QTest::keyClicks(grid, QStringLiteral("7"));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit*>(editor));
        QTest::keyClicks(editor, QStringLiteral(",25"));
        QTest::keyClick(editor, Qt::Key_Return);
        // the delegate commits once control is back in the event loop
        QCoreApplication::processEvents();
        QStringList expected = before;
        // Only the cell in the starting column may change: `column - SoldeColumn` gives its place
        // among the three amounts.
        expected[column - SoldeColumn] = QStringLiteral("7,25");
        QCOMPARE((QStringList{CellText(w, id, SoldeColumn), CellText(w, id, PayeColumn), CellText(w, id, ConsoColumn)}), expected);
    }

    // --- filters of the loaded wallets ---------------------------------------------------------

    void filtersOnAValueAndOnCorrectionsWithTheStatus()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id <= 60"));
        const int loaded = w.Data().RecordCount();
        QVERIFY(loaded > 10);
        TDBGrid* grid = w.Window->DBGrid1;
        const int annee = w.Data().FieldByName(QStringLiteral("annee")).Index();
        // Row 3 in the annee column is made current; its year is the value the filter must keep.
        grid->setCurrentIndex(grid->model()->index(3, AnneeColumn));
        const QVariant year = w.Data().ValueAt(3, annee);
        const int current = CurrentId(w);
        int same = 0;
        for (int r = 0; r < loaded; ++r)
            same += w.Data().ValueAt(r, annee) == year ? 1 : 0;
        // At least one loaded wallet must have another year, so the filter has something to hide.
        QVERIFY(same < loaded);

        w.Window->GridView->ActionFilterValue()->trigger();
        QCOMPARE(w.Data().RecordCount(), same);
        for (int r = 0; r < w.Data().RecordCount(); ++r)
            QCOMPARE(w.Data().ValueAt(r, annee), year);
        // Filtering keeps the same wallet current when it passes the filter.
        QCOMPARE(CurrentId(w), current);
        // The status reads, in order: the filter, the rows shown, and the total loaded.
        QVERIFY2(w.Window->StatusLabel->text().startsWith(QStringLiteral("Filtre « annee = %1 » : %2 affichés sur %3 — %3 porte-monnaie chargés")
                                                               .arg(year.toString()).arg(same).arg(loaded)),
                 qPrintable(w.Window->StatusLabel->text()));
        QVERIFY(w.Window->TotalsLabel->text().startsWith(QStringLiteral("Totaux de tous les porte-monnaie chargés")));

        // the corrected ones only
        w.Window->GridView->ActionRemoveFilter()->trigger();
        QCOMPARE(w.Data().RecordCount(), loaded);
        QVERIFY(!w.Window->StatusLabel->text().contains(QStringLiteral("Filtre")));
        QVERIFY(w.Window->TotalsLabel->text().startsWith(QStringLiteral("Totaux :")));
        const QList<int> ids = ShownIds(w);
        // Two corrections on ids[2] and ids[7]; the pending filter must show exactly these two, in
        // the order shown.
        w.Type(ids[2], PayeColumn, QStringLiteral("1,10"));
        w.Type(ids[7], ConsoColumn, QStringLiteral("2,20"));
        w.Window->GridView->ActionFilterPending()->trigger();
        QCOMPARE(ShownIds(w), (QList<int>{ids[2], ids[7]}));
        QVERIFY2(w.Window->StatusLabel->text().startsWith(QStringLiteral("Filtre « corrigés, non validés » : 2 affichés sur %1").arg(loaded)),
                 qPrintable(w.Window->StatusLabel->text()));
        // a new selection shows every wallet again
        w.Window->CDS->CancelUpdates();
        QTest::keyClick(w.Window.get(), Qt::Key_F5);
        QCOMPARE(w.Data().RecordCount(), loaded);
        QVERIFY(!w.Window->StatusLabel->text().contains(QStringLiteral("Filtre")));
    }

    // --- keys ---------------------------------------------------------------------------------

    void enterInTheConditionAndF5Select_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::newRow("Enter in the free condition") << true;
        QTest::newRow("F5 from the grid") << false;
    }
    void enterInTheConditionAndF5Select()
    {
        QFETCH(bool, enter);
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Window->EditWhere->setFocus();
        QTest::keyClicks(w.Window->EditWhere, QStringLiteral("pm.id in (2, 3)"));
        if (enter) {
            QTest::keyClick(w.Window->EditWhere, Qt::Key_Return);
        } else {
            w.Window->DBGrid1->setFocus();
            QTest::keyClick(w.Window->DBGrid1, Qt::Key_F5);
        }
        // Polled because the selection may finish only after further events.
        QTRY_VERIFY(w.Data().Active());
        QCOMPARE(w.Data().RecordCount(), 2);
        // The button tooltips must name their shortcuts.
        QVERIFY(w.Window->ButtonSelect->toolTip().contains(QStringLiteral("(F5)")));
        QVERIFY(w.Window->Valider->toolTip().contains(QStringLiteral("(Ctrl+S)")));
    }

    void enterMovesDownAndTabGoesFromAmountToAmount()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4)"));
        const QList<int> ids = ShownIds(w);
        TDBGrid* grid = w.Window->DBGrid1;
        // Enter commits and moves down
        w.Type(ids[0], PayeColumn, QStringLiteral("3,30"));
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(grid->currentIndex().column(), PayeColumn);
        QCOMPARE(CellText(w, ids[0], PayeColumn), QStringLiteral("3,30"));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex().row(), 2);
        // Tab: the three amounts of a row, then the next row's first; the others are skipped
        grid->setCurrentIndex(grid->model()->index(0, ConsoColumn));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, SoldeColumn));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, PayeColumn));
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, ConsoColumn));
        // Ctrl+Tab and Ctrl+Shift+Tab leave the grid, from a cell being typed too
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != grid && !grid->isAncestorOf(QApplication::focusWidget()));
        grid->setFocus();
        QTest::keyClicks(grid, QStringLiteral("4"));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit*>(editor));
        // Ctrl+Shift+Tab from an open editor leaves the grid and commits what was typed: "4" is
        // stored and shown as "4,00".
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(QApplication::focusWidget() != grid && !grid->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(CellText(w, ids[0], ConsoColumn), QStringLiteral("4,00"));
    }

    void aCursorMovedBelowThePageIsShownWhereTheViewWouldShowIt_data()
    {
        QTest::addColumn<int>("beyond");
        QTest::addColumn<bool>("last");
        QTest::addColumn<int>("column");
        QTest::newRow("the row just below the page") << 0 << false << PayeColumn;
        QTest::newRow("a few rows below") << 3 << false << PayeColumn;
        QTest::newRow("far below, on another column") << 40 << false << NomColumn;
        QTest::newRow("the last row") << 0 << true << PayeColumn;
    }

    // The grid brings a row below the page to its bottom by a division of its own: the same
    // place as the view's own search up the page, both scroll bars alike, the cell whole.
    void aCursorMovedBelowThePageIsShownWhereTheViewWouldShowIt()
    {
        QFETCH(int, beyond);
        QFETCH(bool, last);
        QFETCH(int, column);
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id < 400"));
        TDBGrid* grid = w.Window->DBGrid1;
        // First row below the page: the row under the last visible pixel line, plus one, e.g. last
        // visible 17 gives 18.
        const int below = grid->rowAt(grid->viewport()->height() - 1) + 1;
        QVERIFY(below > 1);
        // below=18 and beyond=3 give target 21; the last case takes the final row of the model
        // instead.
        const int target = last ? grid->model()->rowCount() - 1 : below + beyond;
        QVERIFY(target < grid->model()->rowCount());
        const QModelIndex index = grid->model()->index(target, column);
        // Resets the current cell and both scroll bars to the top-left, so both scroll attempts
        // start from the same state.
        const auto fromTheTop = [&] {
            grid->setCurrentIndex(grid->model()->index(0, column));
            grid->verticalScrollBar()->setValue(0);
            grid->horizontalScrollBar()->setValue(0);
        };
        fromTheTop();
        const QPoint viewOwn = [&] {
            // The base `QTableView::scrollTo` is called explicitly, so the view's own positions
            // serve as the reference for the grid's computation.
            grid->QTableView::scrollTo(index);
            return QPoint(grid->horizontalScrollBar()->value(), grid->verticalScrollBar()->value());
        }();
        QVERIFY(viewOwn.y() > 0);
        fromTheTop();
        // RecNo is 1-based, so row 21 is record 22; moving the dataset must scroll the grid to the
        // same place as the reference.
        w.Window->CDS->SetRecNo(target + 1);
        QCOMPARE(grid->currentIndex().row(), target);
        QCOMPARE(QPoint(grid->horizontalScrollBar()->value(), grid->verticalScrollBar()->value()), viewOwn);
        QVERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex())));
    }

    void aRefusedAmountComesBackToBeCorrected()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3)"));
        const QList<int> ids = ShownIds(w);
        const QString before = CellText(w, ids[0], PayeColumn);
        // "12,5x" is not a valid amount and must be refused with a single message that quotes it.
        w.Type(ids[0], PayeColumn, QStringLiteral("12,5x"));
        QTRY_COMPARE(w.Shown.size(), 1);
        QVERIFY(w.Shown1().contains(QStringLiteral("12,5x")));
        auto* editor = qobject_cast<QLineEdit*>(w.Window->DBGrid1->indexWidget(w.Window->DBGrid1->currentIndex()));
        // Polled until an editor has focus again, on the same cell, holding the refused text.
        QTRY_VERIFY((editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())));
        QCOMPARE(editor->text(), QStringLiteral("12,5x"));
        // The refused text is selected, so what is typed next replaces it whole.
        QCOMPARE(editor->selectedText(), QStringLiteral("12,5x"));
        QCOMPARE(w.Window->DBGrid1->currentIndex(), w.Window->DBGrid1->model()->index(0, PayeColumn));
        // The stored value stays unchanged until a valid amount is committed.
        QCOMPARE(CellText(w, ids[0], PayeColumn), before);
        // corrected in place
        QTest::keyClicks(editor, QStringLiteral("12,50"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(CellText(w, ids[0], PayeColumn), QStringLiteral("12,50"));
    }

    void aKeyInAReadOnlyColumnSaysWhy()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3)"));
        TDBGrid* grid = w.Window->DBGrid1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, NomColumn));
        // A printable key on NOM starts no edit: the status says why and the dataset records no
        // change.
        QTest::keyClicks(grid, QStringLiteral("x"));
        QVERIFY2(w.Window->StatusLabel->text().contains(QStringLiteral("La colonne « NOM » ne peut pas être corrigée")), qPrintable(w.Window->StatusLabel->text()));
        QCOMPARE(w.Data().ChangeCount(), 0);
        // drawn as read-only, the amounts as editable
        QVERIFY(grid->model()->index(0, NomColumn).data(Qt::BackgroundRole).isValid());
        QVERIFY(!grid->model()->index(0, PayeColumn).data(Qt::BackgroundRole).isValid());
    }

    // --- the free condition ---------------------------------------------------------------------

    void theFreeConditionIsToldInTheOperatorsTerms_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("position");
        // The position is 1-based in the typed condition; 0 means no position line is expected.
        QTest::newRow("unknown column") << "PAYEE>0" << "La sélection complémentaire est incorrecte : la colonne « PAYEE » n'existe pas." << 1;
        QTest::newRow("unknown column further") << "paye > 0 and pm.anne = 2024"
                                                << "La sélection complémentaire est incorrecte : la colonne « PM.ANNE » n'existe pas." << 14;
        QTest::newRow("syntax") << "PAYE > 0 et CONSOMME < 5" << "La sélection complémentaire est incorrecte : « et » est inattendu à cet endroit." << 10;
        QTest::newRow("unfinished") << "PAYE >" << "La sélection complémentaire est incorrecte : elle s'arrête avant d'être complète." << 0;
    }
    void theFreeConditionIsToldInTheOperatorsTerms()
    {
        QFETCH(QString, condition);
        QFETCH(QString, message);
        QFETCH(int, position);
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(condition);
        QTRY_COMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().startsWith(message), qPrintable(w.Shown1()));
        if (position > 0)
            QVERIFY2(w.Shown1().contains(QStringLiteral("À la position %1 de ce que vous avez tapé : « %2")
                                             .arg(position)
                                             .arg(condition.mid(position - 1, 10))),
                     qPrintable(w.Shown1()));
        // the engine's text as detail, never alone
        QVERIFY2(w.Shown1().contains(QStringLiteral("Dynamic SQL Error")), qPrintable(w.Shown1()));
        // A refused condition leaves the dataset closed.
        QVERIFY(!w.Data().Active());
    }

    void theColumnsAreCompletedInTheConditionBox()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        TWindow w(*db);
        QVERIFY(w.Window->EditWhere->toolTip().contains(QStringLiteral("par exemple")));
        auto* completer = w.Window->EditWhere->findChild<QCompleter*>();
        QVERIFY(completer);
        w.Window->EditWhere->setFocus();
        // Inline completion keeps the case typed ("SOLD") and adds the rest of the column name,
        // selected.
        QTest::keyClicks(w.Window->EditWhere, QStringLiteral("paye > 0 and SOLD"));
        QCOMPARE(w.Window->EditWhere->text(), QStringLiteral("paye > 0 and SOLDe_anterieur"));
        QCOMPARE(w.Window->EditWhere->selectedText(), QStringLiteral("e_anterieur"));
        // End takes it, typing goes on
        QTest::keyClick(w.Window->EditWhere, Qt::Key_End);
        QTest::keyClicks(w.Window->EditWhere, QStringLiteral(" < 0 or pm.a"));
        QCOMPARE(w.Window->EditWhere->text(), QStringLiteral("paye > 0 and SOLDe_anterieur < 0 or pm.annee"));
        // a deletion is not completed again
        QTest::keyClick(w.Window->EditWhere, Qt::Key_Backspace);
        QTest::keyClick(w.Window->EditWhere, Qt::Key_Backspace);
        QCOMPARE(w.Window->EditWhere->text(), QStringLiteral("paye > 0 and SOLDe_anterieur < 0 or pm."));
        // typing over the proposal
        QTest::keyClicks(w.Window->EditWhere, QStringLiteral("sE"));
        QCOMPARE(w.Window->EditWhere->text(), QStringLiteral("paye > 0 and SOLDe_anterieur < 0 or pm.sErvice"));
        QCOMPARE(w.Window->EditWhere->selectedText(), QStringLiteral("rvice"));
    }

    // --- a window that lays out ---------------------------------------------------------------

    void atItsMinimumSizeNothingOverlaps()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        TWindow w(*db);
        // A size of 1×1 is clamped to the window's minimum, which the checks below hold to.
        w.Window->resize(1, 1);
        QTRY_COMPARE(w.Window->size(), w.Window->minimumSize());
        QWidget* panel = w.Window->Panel1;
        const QList<QWidget*> controls = {w.Window->Label1, w.Window->FrameSelectPorteMonnaie1, w.Window->Frame_SelectIndiv1,
                                          w.Window->ButtonSelect, w.Window->Valider, w.Window->Label2, w.Window->EditWhere};
        // Every control lies inside the top panel, and no two overlap; each pair is checked once.
        for (int i = 0; i < controls.size(); ++i) {
            QVERIFY2(panel->rect().contains(controls[i]->geometry()), qPrintable(controls[i]->objectName()));
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                         qPrintable(controls[i]->objectName() + QStringLiteral(" / ") + controls[j]->objectName()));
        }
        for (QWidget* below : {static_cast<QWidget*>(w.Window->DBGrid1), static_cast<QWidget*>(w.Window->StatusLabel)}) {
            QVERIFY(below->height() > 0);
            QVERIFY(w.Window->rect().contains(QRect(below->mapTo(w.Window.get(), QPoint(0, 0)), below->size())));
        }
        // At the minimum size the grid still shows at least three rows of default height.
        QVERIFY(w.Window->DBGrid1->height() >= 3 * w.Window->DBGrid1->verticalHeader()->defaultSectionSize());

        // grown, the grid, the condition and the status line take the width
        const int editRight = panel->width() - w.Window->EditWhere->geometry().right();
        w.Window->resize(1400, 900);
        QTRY_COMPARE(w.Window->width(), 1400);
        QCOMPARE(panel->width() - w.Window->EditWhere->geometry().right(), editRight);
        QCOMPARE(w.Window->DBGrid1->width(), 1400);
        QVERIFY(w.Window->StatusLabel->width() > 1200);
    }

    void theStatusLineIsCutInTheMiddle()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        TWindow w(*db);
        auto* status = qobject_cast<TElidedLabel*>(w.Window->StatusLabel);
        QVERIFY(status);
        // 300 characters between a known start and end, far wider than the label.
        const QString text = QStringLiteral("Début du texte ") + QString(300, u'x') + QStringLiteral(" fin du texte");
        status->setText(text);
        const QString shown = status->ShownText();
        QVERIFY(shown.size() < text.size());
        QVERIFY(shown.startsWith(QStringLiteral("Début du texte")));
        QVERIFY(shown.endsWith(QStringLiteral("fin du texte")));
        // The label cuts in the middle: both ends stay and U+2026 marks the cut.
        QVERIFY(shown.contains(QChar(0x2026)));
    }

    void theStandardDialogsSpeakFrench()
    {
        // Button texts are compared with '&' removed, so mnemonic markers do not affect the match.
        QVERIFY(QtTranslations::InstallFrench());
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Oui"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Non"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Annuler"));
        QFileDialog dialog(nullptr, QStringLiteral("Exporter"));
        // The non-native dialog is built from Qt widgets, so its button box can be found as a
        // child.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Save)->text().remove(u'&'), QStringLiteral("Enregistrer"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Annuler"));
    }

private:
    static QList<int> LoadedIdsInStatementOrder(const TWindow& w)
    {
        // Reads the statement order by sorting with no direction, then sets back the column and
        // direction found, so the grid is left as it was.
        TGridSort* sort = w.Window->GridView->Sort();
        const int column = sort->Column();
        const TGridSort::TDirection direction = sort->Direction();
        sort->SortBy(column, TGridSort::TDirection::None);
        const QList<int> ids = ShownIds(w);
        sort->SortBy(column, direction);
        return ids;
    }
};

TERVANE_TEST_MAIN(TestWalletView)
#include "tst_wallet_view.moc"
