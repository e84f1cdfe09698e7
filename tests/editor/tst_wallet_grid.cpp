// The wallet grid at spreadsheet speed, driven as an operator would: ranges, copy, paste, fill
// down, the value above, one correction over a selection, deletion of several wallets, and the
// undo and redo of each as an action, on a real database read back through a connection of
// its own.
#include "testsupport/WalletWindow.h"
#include "editor/BulkCorrectionDialog.h"
#include "editor/ConflictListDialog.h"
#include "editor/GridActions.h"
#include "editor/WalletCorrections.h"
#include "platform/dataset/ActionStack.h"
#include "platform/dataset/DataSetTotals.h"
#include "platform/values/Bcd.h"

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// The wallets of every test: eight, in the grid's order.
const QString Eight = QStringLiteral("pm.id between 2 and 9");

// The grid under test. Most helpers below read rows, columns and the selection through it, and
// they take a grid row and the dataset's row of the same number to be the same wallet.
TDBGrid* Grid(const TWindow& w)
{
    return w.Window->DBGrid1;
}

// Finds the window's TGridActions child. qFatal stops the whole run rather than failing one test,
// because no later check on undo, redo or correction could mean anything without these actions.
TGridActions& Actions(const TWindow& w)
{
    auto* actions = w.Window->findChild<TGridActions*>();
    if (!actions)
        qFatal("the window has no grid actions");
    return *actions;
}

// Index of a visible cell, zero-based in both directions. Row 3 is the fourth wallet, which the
// dataset reports as RecNo 4.
QModelIndex Index(const TWindow& w, int row, int column)
{
    return Grid(w)->model()->index(row, column);
}

// Gives the grid focus, then clicks the centre of the cell's visual rectangle. The click goes
// through the grid's own selection handling, so Shift stretches from the anchor and Ctrl adds a
// cell, just as with a real mouse.
void ClickCell(const TWindow& w, int row, int column, Qt::KeyboardModifiers modifiers = {})
{
    TDBGrid* grid = Grid(w);
    grid->setFocus();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->visualRect(Index(w, row, column)).center());
}

void ClickRowIndicator(const TWindow& w, int row, Qt::KeyboardModifiers modifiers = {})
{
    QHeaderView* header = Grid(w)->verticalHeader();
    // Clicks the middle of the row's header section: half the header's width across, and the
    // section's top plus half its height down. A section at 40 that is 20 high is clicked at y 50.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers,                       QPoint(header->width() / 2, header->sectionViewportPosition(row) + header->sectionSize(row) / 2));
}

void Key(const TWindow& w, int key, Qt::KeyboardModifiers modifiers = {})
{
    // the test platform hands the activation back to the window late after a dialog, which a
    // desktop does not; the grid's keys need it and the focus
    if (!w.Window->isActiveWindow()) {
        QApplication::setActiveWindow(w.Window.get());
        QVERIFY(QTest::qWaitForWindowActive(w.Window.get()));
    }
    if (!Grid(w)->hasFocus())
        Grid(w)->setFocus();
    // The int is cast back to Qt::Key so callers can pass plain key codes.
    QTest::keyClick(Grid(w), Qt::Key(key), modifiers);
    // Lets the events this key queued be handled before the caller reads the grid, the selection
    // or the dataset.
    QCoreApplication::processEvents();
}

// The cells selected, "row:column", in order.
QStringList SelectedCells(const TWindow& w)
{
    QStringList cells;
    QModelIndexList indexes = Grid(w)->selectionModel()->selectedIndexes();
    // QModelIndex orders by row, then column. The sorted list therefore matches Rect's row-by-row
    // order, whatever order the selection model kept.
    std::sort(indexes.begin(), indexes.end());
    for (const QModelIndex& index : indexes)
        cells.append(QStringLiteral("%1:%2").arg(index.row()).arg(index.column()));
    return cells;
}

QStringList Rect(int top, int left, int bottom, int right)
{
    // For example, Rect(1, 4, 2, 5) gives "1:4", "1:5", "2:4", "2:5".
    QStringList cells;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            cells.append(QStringLiteral("%1:%2").arg(r).arg(c));
    return cells;
}

// Selects a block as the keyboard does: a click on its first cell, Shift+arrows to its last.
void SelectBlock(const TWindow& w, int top, int left, int bottom, int right)
{
    // For (1, PayeColumn, 3, ConsoColumn): a click on 1:Paye, two Shift+Down, then one
    // Shift+Right. The current cell ends on the block's bottom right corner.
    ClickCell(w, top, left);
    for (int r = top; r < bottom; ++r)
        Key(w, Qt::Key_Down, Qt::ShiftModifier);
    for (int c = left; c < right; ++c)
        Key(w, Qt::Key_Right, Qt::ShiftModifier);
}

// Every amount of the grid, "row:column=text", in the grid's order.
QStringList Amounts(const TWindow& w)
{
    QStringList cells;
    // Three entries per row, in the order Solde, Paye, Conso. Row r's c-th amount therefore sits
    // at r * 3 + c, which later tests use to index this list.
    for (int r = 0; r < Grid(w)->model()->rowCount(); ++r)
        for (int c : {SoldeColumn, PayeColumn, ConsoColumn})
            cells.append(QStringLiteral("%1:%2=%3").arg(r).arg(c).arg(Index(w, r, c).data().toString()));
    return cells;
}

// `cells` with the entries of `landed` ("row:column=text") in their place.
QStringList With(QStringList cells, const QStringList& landed)
{
    for (const QString& entry : landed) {
        // The key keeps its '=', so "1:4=" cannot match an entry of column 45. With(before,
        // {"2:4=9,00"}) replaces only the entry beginning "2:4=" and keeps the order of `cells`.
        const QString key = entry.section(u'=', 0, 0) + u'=';
        const auto at = std::find_if(cells.begin(), cells.end(), [&](const QString& c) { return c.startsWith(key); });
        // A landed entry for a cell outside the list, such as a column that is not one of the
        // three amounts, ends the run with qFatal.
        if (at == cells.end())
            qFatal("no such cell: %s", qPrintable(entry));
        *at = entry;
    }
    return cells;
}

// The cells marked as corrected, "row:column".
QStringList Marked(const TWindow& w)
{
    QStringList cells;
    for (int r = 0; r < Grid(w)->model()->rowCount(); ++r)
        for (int c = 0; c < Grid(w)->model()->columnCount(); ++c)
            if (Index(w, r, c).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Corrigé, pas encore validé")))
                cells.append(QStringLiteral("%1:%2").arg(r).arg(c));
    return cells;
}

void Paste(const TWindow& w, const QString& text)
{
    // The text goes on the clipboard as plain text, so Ctrl+V reads exactly these separators and
    // line ends.
    QGuiApplication::clipboard()->setText(text);
    Key(w, Qt::Key_V, Qt::ControlModifier);
}

int IdAt(const TWindow& w, int row)
{
    // ID is not among the grid's ten titles, so it is read from the dataset at the same row
    // number.
    return w.Data().ValueAt(row, w.Data().FieldByName(QStringLiteral("ID")).Index()).toInt();
}

// The totals the window shows against sums made here from the grid's own cells.
void CheckTotals(const TWindow& w)
{
    // Sum i is built from column SoldeColumn + i. The check relies on the three amount columns
    // being adjacent and in the same order as the window's totals.
    for (int i = 0; i < 3; ++i) {
        TBcdSum sum(2);
        for (int r = 0; r < Grid(w)->model()->rowCount(); ++r) {
            const QString text = Index(w, r, SoldeColumn + i).data().toString();
            // Empty cells are skipped, so a null adds nothing. The parse result is dereferenced,
            // so every non-empty amount cell is expected to parse with two decimals and fifteen
            // digits.
            if (!text.isEmpty())
                sum.Add(*TBcd::Parse(text, 2, 15));
        }
        QVERIFY2(w.Window->Totals().Sum(i) == sum,
                 qPrintable(QStringLiteral("sum %1: %2 shown, %3 in the grid").arg(i).arg(w.Window->Totals().Sum(i).ToString(), sum.ToString())));
    }
    // The shown count must equal the visible rows, so deleted wallets have to leave the count.
    QCOMPARE(w.Window->Totals().Count(), std::int64_t(Grid(w)->model()->rowCount()));
}

QString Status(const TWindow& w)
{
    return w.Window->StatusLabel->text();
}

// Answers the next « Corriger la sélection… » dialog: column, operation, amount; the preview
// line it showed lands in `preview`.
void AnswerBulk(const QString& column, TBulkCorrectionDialog::TOperation operation, const QString& amount, QString* preview)
{
    // WhenModal holds the answer until a dialog of this type opens. AnswerBulk must therefore be
    // called before the action that shows the dialog. The lambda copies its arguments, including
    // the `preview` pointer it writes through.
    WhenModal<TBulkCorrectionDialog>([=](TBulkCorrectionDialog* d) {
        d->ColumnBox->setCurrentIndex(d->ColumnBox->findText(column));
        (operation == TBulkCorrectionDialog::TOperation::Set ? d->SetButton
         : operation == TBulkCorrectionDialog::TOperation::Add ? d->AddButton
                                                                : d->SubtractButton)
            ->setChecked(true);
        d->AmountEdit->setText(amount);
        *preview = d->Preview->text();
        QTest::mouseClick(d->OkButton, Qt::LeftButton);
    });
}

} // namespace

// Each slot builds its own demo database and window. The only state carried from one slot to the
// next is the scripted answer, which cleanup puts back.
class TestWalletGrid : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // A test that refuses a question sets Answer to false. A failed check can leave it that
        // way, so resetting after each test keeps the next one confirming questions.
        Dialogs::Scripted().Answer = true;
    }

    void rangesAreSelectedTheUsualWayAndTheCursorFollowsTheCurrentCell()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(Eight);
        // Eight wallets are loaded. Every row number and count in these tests rests on that.
        QCOMPARE(Grid(w)->model()->rowCount(), 8);

        // Rows 1 to 3, Paye to Conso, make nine cells. The dataset's record follows the current
        // cell, and RecNo is one-based, so row 3 gives 4.
        SelectBlock(w, 1, PayeColumn, 3, ConsoColumn);
        QCOMPARE(SelectedCells(w), Rect(1, PayeColumn, 3, ConsoColumn));
        QCOMPARE(Grid(w)->currentIndex(), Index(w, 3, ConsoColumn));
        QCOMPARE(w.Data().RecNo(), 4);

        // Shift+click stretches the range from its anchor, Ctrl+click adds a cell
        ClickCell(w, 5, PayeColumn, Qt::ShiftModifier);
        // The anchor stays at 1:Paye, so a Shift+click on 5:Paye makes the range one column over
        // rows 1 to 5.
        QCOMPARE(SelectedCells(w), Rect(1, PayeColumn, 5, PayeColumn));
        QCOMPARE(w.Data().RecNo(), 6);
        ClickCell(w, 0, 0, Qt::ControlModifier);
        // Ctrl+click adds 0:0 to the range without dropping it, and the record moves to row 0,
        // RecNo 1.
        QCOMPARE(SelectedCells(w), QStringList{QStringLiteral("0:0")} + Rect(1, PayeColumn, 5, PayeColumn));
        QCOMPARE(w.Data().RecNo(), 1);

        // the row indicator takes whole rows, Shift stretches them
        ClickRowIndicator(w, 2);
        // A whole row covers all ten columns, 0 to 9.
        QCOMPARE(SelectedCells(w), Rect(2, 0, 2, 9));
        QCOMPARE(w.Data().RecNo(), 3);
        ClickRowIndicator(w, 4, Qt::ShiftModifier);
        QCOMPARE(SelectedCells(w), Rect(2, 0, 4, 9));
        QCOMPARE(w.Data().RecNo(), 5);

        Key(w, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selects all 8 rows of 10 columns.
        QCOMPARE(SelectedCells(w), Rect(0, 0, 7, 9));
        // a plain move ends the range
        Key(w, Qt::Key_Up);
        QCOMPARE(SelectedCells(w).size(), 1);
        // After the plain move the record is on whatever row the cursor reached, RecNo being that
        // row plus one.
        QCOMPARE(w.Data().RecNo(), Grid(w)->currentIndex().row() + 1);
    }

    void aCopyIsReadBackInBothFormats()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(Eight);
        // Type takes a wallet ID, not a row. The value typed as "1234,5" is shown as "1234,50",
        // and the clipboard has to carry it as shown.
        w.Type(IdAt(w, 2), PayeColumn, QStringLiteral("1234,5"));

        SelectBlock(w, 1, PayeColumn, 2, ConsoColumn);
        Key(w, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        const auto cell = [&](int r, int c) { return Index(w, r, c).data().toString(); };
        // In plain text a tab separates cells and CRLF ends every line, the last one included. The
        // other cells are read from the grid, so only the typed value is spelled out.
        QCOMPARE(data->text(), QStringLiteral("%1\t%2\r\n1234,50\t%3\r\n").arg(cell(1, PayeColumn), cell(1, ConsoColumn), cell(2, ConsoColumn)));
        QVERIFY2(data->html().contains(QStringLiteral("<tr><td align=\"right\">1234,50</td><td align=\"right\">%1</td></tr>").arg(cell(2, ConsoColumn))),
                 qPrintable(data->html()));
        // A range of cells is copied without a title row.
        QVERIFY(!data->html().contains(QStringLiteral("<th>")));

        // whole rows begin with the titles; the row indicator is not copied
        ClickRowIndicator(w, 2);
        ClickRowIndicator(w, 3, Qt::ShiftModifier);
        Key(w, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        // The title line, two rows, and an empty string after the final CRLF make four parts.
        QCOMPARE(lines.size(), 4);
        // Exactly ten titles: the row indicator column is not among them.
        QCOMPARE(lines[0], QStringLiteral("NOM\tPRENOM\tBadge\tSoldeAnterieur\tPayé\tConso\tService\tSService\tannee\tTrimestre"));
        QStringList row2;
        for (int c = 0; c < 10; ++c)
            row2.append(cell(2, c));
        QCOMPARE(lines[1], row2.join(u'\t'));
        QCOMPARE(lines[3], QString());
        QVERIFY(QGuiApplication::clipboard()->mimeData()->html().contains(QStringLiteral("<th>Payé</th>")));

        // what was copied pastes back where it came from: nothing changes
        SelectBlock(w, 1, PayeColumn, 2, ConsoColumn);
        Key(w, Qt::Key_C, Qt::ControlModifier);
        const QStringList before = Amounts(w);
        const int changes = w.Data().ChangeCount();
        ClickCell(w, 1, PayeColumn);
        Key(w, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Amounts(w), before);
        // Pasting values equal to those shown adds no change and shows no message.
        QCOMPARE(w.Data().ChangeCount(), changes);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
    }

    void paste_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("rangeBottom"); // a range from (row, column) to (rangeBottom, rangeRight) first; -1: none
        QTest::addColumn<int>("rangeRight");
        QTest::addColumn<QStringList>("landed");
        QTest::addColumn<QString>("message");

        // Pasted from 1:Paye, the three lines land on rows 1 to 3. The trailing CRLF adds no
        // fourth line, and "2" is shown as "2,00".
        QTest::newRow("Calc's column, trailing line end") << QStringLiteral("1,50\r\n2\r\n3,25\r\n") << 1 << PayeColumn << -1 << -1
                                                           << QStringList{"1:4=1,50", "2:4=2,00", "3:4=3,25"} << QString();
        QTest::newRow("a block of two columns") << QStringLiteral("1\t2\r\n3\t4\r\n") << 6 << PayeColumn << -1 << -1
                                                << QStringList{"6:4=1,00", "6:5=2,00", "7:4=3,00", "7:5=4,00"} << QString();
        // ';' works as a cell separator and LF as a line end, and the last line needs no end.
        QTest::newRow("';' between cells, LF") << QStringLiteral("5;6\n7;8") << 0 << SoldeColumn << -1 << -1
                                                << QStringList{"0:3=5,00", "0:4=6,00", "1:3=7,00", "1:4=8,00"} << QString();
        // "1 234.5" loses its blanks and takes the dot as its decimal mark. The empty middle line
        // empties the cell of row 3.
        QTest::newRow("typing rules: blanks, dot, empty") << QStringLiteral("1 234.5\r\n\r\n-0,07\r\n") << 2 << ConsoColumn << -1 << -1
                                                           << QStringList{"2:5=1234,50", "3:5=", "4:5=-0,07"} << QString();
        // One value over a selected range fills every cell of it: 4 rows by 2 columns gives 8
        // amounts.
        QTest::newRow("one value over a range") << QStringLiteral("7\r\n") << 1 << PayeColumn << 4 << ConsoColumn
                                                << QStringList{"1:4=7,00", "1:5=7,00", "2:4=7,00", "2:5=7,00", "3:4=7,00", "3:5=7,00", "4:4=7,00", "4:5=7,00"}
                                                << QString();
        // Rows 0 and 1 are selected whole. Only Solde, Paye and Conso receive the value, and the
        // other columns are passed over without a message.
        QTest::newRow("one value over rows: the editable cells only") << QStringLiteral("0") << 0 << 0 << 1 << 9
                                                                      << QStringList{"0:3=0,00", "0:4=0,00", "0:5=0,00", "1:3=0,00", "1:4=0,00", "1:5=0,00"}
                                                                      << QString();
        // A 1 by 2 block over a 4 by 2 range lands only in its own two cells, starting at the
        // range's first cell.
        QTest::newRow("a block over a range starts at its first cell") << QStringLiteral("9\t8") << 2 << PayeColumn << 5 << ConsoColumn
                                                                        << QStringList{"2:4=9,00", "2:5=8,00"} << QString();
        // Messages count lines one-based in the grid. The bad value is the block's second line,
        // pasted from row 1, so it is "Ligne 3", and not even the valid first line lands.
        QTest::newRow("a bad value in the middle") << QStringLiteral("1\r\n12,3,4\r\n3\r\n") << 1 << PayeColumn << -1 << -1 << QStringList()
                                                   << QStringLiteral("Ligne 3, colonne « Payé » : « 12,3,4 » n'est pas un montant valide. Rien n'a été collé.");
        // The second value goes to the column after Paye, Conso of row 0, hence "Ligne 1, colonne
        // « Conso »".
        QTest::newRow("three decimals") << QStringLiteral("1\t2,005") << 0 << PayeColumn << -1 << -1 << QStringList()
                                        << QStringLiteral("Ligne 1, colonne « Conso » : « 2,005 » n'est pas un montant valide. Rien n'a été collé.");
        QTest::newRow("fourteen digits") << QStringLiteral("12345678901234") << 0 << PayeColumn << -1 << -1 << QStringList()
                                         << QStringLiteral("Ligne 1, colonne « Payé » : « 12345678901234 » n'est pas un montant valide. Rien n'a été collé.");
        // Three lines from row 6 ("ligne 7") would reach "ligne 9", but the grid has 8.
        QTest::newRow("too many lines") << QStringLiteral("1\n2\n3\n") << 6 << PayeColumn << -1 << -1 << QStringList()
                                        << QStringLiteral("Ligne 9 : le bloc collé compte 3 lignes à partir de la ligne 7, la grille s'arrête à la "
                                                          "ligne 8. Rien n'a été collé.");
        // From Conso, the block's second column falls on Service, which is read-only. The message
        // quotes "2", the value meant for it.
        QTest::newRow("a read-only target") << QStringLiteral("1\t2\r\n3\t4\r\n") << 0 << ConsoColumn << -1 << -1 << QStringList()
                                            << QStringLiteral("Ligne 1, colonne « Service » : cette colonne ne se modifie pas (« 2 »). Rien n'a été collé.");
        // From column 8, "annee", only columns 8 and 9 remain for three values.
        QTest::newRow("too many columns") << QStringLiteral("1\t2\t3") << 0 << 8 << -1 << -1 << QStringList()
                                          << QStringLiteral("Ligne 1 : le bloc collé compte 3 colonnes à partir de « annee », la grille n'en a "
                                                            "que 2 à partir de là. Rien n'a été collé.");
        // One bad value over rows 1 and 2 of Paye is reported on the range's first row, "Ligne 2".
        QTest::newRow("a bad value over a range") << QStringLiteral("abc") << 1 << PayeColumn << 2 << PayeColumn << QStringList()
                                                  << QStringLiteral("Ligne 2, colonne « Payé » : « abc » n'est pas un montant valide. Rien n'a été collé.");
    }

    void paste()
    {
        QFETCH(QString, clipboard);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, rangeBottom);
        QFETCH(int, rangeRight);
        QFETCH(QStringList, landed);
        QFETCH(QString, message);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(Eight);
        const QStringList before = Amounts(w);
        const QString status = Status(w);
        if (rangeBottom >= 0)
            SelectBlock(w, row, column, rangeBottom, rangeRight);
        else
            ClickCell(w, row, column);
        // Taken after the selection is made, so the test can check that the paste leaves the
        // record where it was.
        const int recNo = w.Data().RecNo();
        // Only messages shown by this paste are compared.
        w.Shown.clear();
        Paste(w, clipboard);

        // On failure there is exactly one message, and amounts, change count and status are
        // untouched, with nothing placed on the undo stack.
        if (!message.isEmpty()) {
            QCOMPARE(w.Shown, QStringList{message});
            QCOMPARE(Amounts(w), before);
            QCOMPARE(w.Data().ChangeCount(), 0);
            QCOMPARE(Status(w), status);
            QVERIFY(!Actions(w).ActionUndo->isEnabled());
            return;
        }
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(Amounts(w), With(before, landed));
        // the cursor stays; the cells that differ from what was loaded are marked
        QCOMPARE(w.Data().RecNo(), recNo);
        QStringList marked;
        for (const QString& entry : landed)
            if (!before.contains(entry))
                marked.append(entry.section(u'=', 0, 0));
        marked.sort();
        QStringList shownMarks = Marked(w);
        // Both lists are sorted because Marked scans row by row while `landed` follows the data
        // row's own order.
        shownMarks.sort();
        QCOMPARE(shownMarks, marked);
        CheckTotals(w);

        // one action: one undo takes all of it back
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : coller %1").arg(landed.size() == 1 ? QStringLiteral("1 montant")
                                                                                                             : QStringLiteral("%1 montants").arg(landed.size())));
        // One Ctrl+Z restores the amounts, clears the marks and the change count, and brings the
        // status back. Ctrl+Y then reapplies the same paste.
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), before);
        QCOMPARE(Marked(w), QStringList());
        QCOMPARE(w.Data().ChangeCount(), 0);
        QCOMPARE(Status(w), status);
        CheckTotals(w);
        Key(w, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Amounts(w), With(before, landed));
        CheckTotals(w);
    }

    void aBlockPastedIntoACellBeingTypedLandsCellByCell()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(Eight);
        const QStringList before = Amounts(w);
        // typing into a cell, then Ctrl+V of a column: the cell is abandoned, and the column
        // lands cell by cell from it
        ClickCell(w, 0, PayeColumn);
        // The typed "4" opens an editor in the current cell, and that editor becomes the focus
        // widget.
        QTest::keyClicks(Grid(w), QStringLiteral("4"));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QGuiApplication::clipboard()->setText(QStringLiteral("1\r\n2\r\n3\r\n"));
        // Ctrl+V goes to the open editor rather than the grid, as when an operator pastes while
        // typing.
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // Polls until the last value shows, so a block that lands through events handled after
        // keyClick returns is still seen.
        QTRY_COMPARE(Index(w, 2, PayeColumn).data().toString(), QStringLiteral("3,00"));
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        // The typed "4" is lost: row 0 of Paye holds the block's first value, 1,00.
        QCOMPARE(Amounts(w), With(before, {"0:4=1,00", "1:4=2,00", "2:4=3,00"}));
        // the block pasted is selected; one action, the abandoned cell none
        QCOMPARE(SelectedCells(w), Rect(0, PayeColumn, 2, PayeColumn));
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : coller 3 montants"));
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), before);
        // After one undo the stack is empty, so the abandoned edit recorded no action of its own.
        QVERIFY(!Actions(w).ActionUndo->isEnabled());
        // one value pasted into a cell is typed there, as before
        ClickCell(w, 1, ConsoColumn);
        QTest::keyClicks(Grid(w), QStringLiteral("5"));
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QGuiApplication::clipboard()->setText(QStringLiteral("6"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // A single value goes into the editor at its cursor: "5" typed, then "6" pasted, gives
        // "56", and nothing lands in the grid.
        QCOMPARE(editor->text(), QStringLiteral("56"));
    }

    void fillDownAndTheValueAbove()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(Eight);
        // The largest and smallest amounts the column takes, so the fill must copy them without
        // loss.
        w.Type(IdAt(w, 1), PayeColumn, QStringLiteral("9999999999999,99"));
        w.Type(IdAt(w, 1), ConsoColumn, QStringLiteral("-9999999999999,99"));
        const QStringList before = Amounts(w);

        // Ctrl+D: the first row of the selection down the selection, in each column
        SelectBlock(w, 1, PayeColumn, 4, ConsoColumn);
        // Rows 1 to 4 of Paye and Conso: row 1's two values go into rows 2 to 4, 3 × 2 = 6
        // amounts, as the undo label counts.
        Key(w, Qt::Key_D, Qt::ControlModifier);
        QStringList landed;
        for (int r = 2; r <= 4; ++r)
            landed << QStringLiteral("%1:4=9999999999999,99").arg(r) << QStringLiteral("%1:5=-9999999999999,99").arg(r);
        QCOMPARE(Amounts(w), With(before, landed));
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : recopier vers le bas 6 montants"));
        CheckTotals(w);

        // Ctrl+': the value of the wallet above, in the current cell only
        ClickCell(w, 6, ConsoColumn);
        Key(w, Qt::Key_Apostrophe, Qt::ControlModifier);
        // Read after the key, so the check holds whatever row 5 contains.
        const QString above = Index(w, 5, ConsoColumn).data().toString();
        QCOMPARE(Amounts(w), With(before, landed + QStringList{QStringLiteral("6:5=%1").arg(above)}));
        // one row selected: Ctrl+D takes the row above too
        ClickCell(w, 5, PayeColumn);
        // With one cell selected, Ctrl+D copies from row 4, which the fill set to
        // 9999999999999,99.
        Key(w, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(Index(w, 5, PayeColumn).data().toString(), QStringLiteral("9999999999999,99"));

        // each one undone in turn
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), With(before, landed));
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), before);
        CheckTotals(w);
    }

    void bulkCorrection_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("start"); // PAYE of the four wallets first ("" = null)
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("result"); // PAYE of the four afterwards, or the message's start
        using Op = TBulkCorrectionDialog::TOperation;
        // 1,10 + 5 gives 6,10, and the preview shows the amount with two decimals.
        QTest::newRow("add") << int(Op::Add) << QStringLiteral("5") << QStringLiteral("1,10") << QStringLiteral("4 porte-monnaie : Payé + 5,00")
                             << QStringLiteral("6,10");
        // Adding to empty amounts gives 0,01, so a null counts as zero here.
        QTest::newRow("add to empty amounts") << int(Op::Add) << QStringLiteral("0,01") << QString() << QStringLiteral("4 porte-monnaie : Payé + 0,01")
                                              << QStringLiteral("0,01");
        // 0,3 − 0,1 gives exactly 0,20. The preview writes the minus as "−", not "-".
        QTest::newRow("subtract, exactly") << int(Op::Subtract) << QStringLiteral("0,1") << QStringLiteral("0,3")
                                           << QStringLiteral("4 porte-monnaie : Payé − 0,10") << QStringLiteral("0,20");
        // 9999999999999,98 + 0,01 just reaches the largest value and is accepted. The "beyond the
        // limit" row adds 0,02, and its leading "!" marks a fragment of the expected message.
        QTest::newRow("up to the column's limit") << int(Op::Add) << QStringLiteral("0,01") << QStringLiteral("9999999999999,98")
                                                  << QStringLiteral("4 porte-monnaie : Payé + 0,01") << QStringLiteral("9999999999999,99");
        QTest::newRow("down to the column's limit") << int(Op::Subtract) << QStringLiteral("9999999999999,99") << QStringLiteral("0")
                                                    << QStringLiteral("4 porte-monnaie : Payé − 9999999999999,99") << QStringLiteral("-9999999999999,99");
        QTest::newRow("beyond the limit") << int(Op::Add) << QStringLiteral("0,02") << QStringLiteral("9999999999999,98")
                                          << QStringLiteral("4 porte-monnaie : Payé + 0,02") << QStringLiteral("!sortirait des limites");
        QTest::newRow("set") << int(Op::Set) << QStringLiteral("12") << QStringLiteral("1") << QStringLiteral("4 porte-monnaie : Payé = 12,00")
                             << QStringLiteral("12,00");
        // Set with no amount empties the cells. The preview shows "(vide)" and the expected result
        // is an empty cell.
        QTest::newRow("set empty") << int(Op::Set) << QString() << QStringLiteral("1") << QStringLiteral("4 porte-monnaie : Payé = (vide)")
                                   << QString();
    }

    void bulkCorrection()
    {
        QFETCH(int, operation);
        QFETCH(QString, amount);
        QFETCH(QString, start);
        QFETCH(QString, preview);
        QFETCH(QString, result);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(Eight);
        // the four wallets start from the same amount, one of them as loaded
        SelectBlock(w, 2, PayeColumn, 5, PayeColumn);
        // A single empty line over the four cells empties them; otherwise the start value fills
        // all four. The check goes through Parse and ToString, so "1,10" is compared as the grid
        // shows it.
        Paste(w, start.isEmpty() ? QStringLiteral("\r\n") : start);
        for (int r = 2; r <= 5; ++r)
            QCOMPARE(Index(w, r, PayeColumn).data().toString(), start.isEmpty() ? QString() : TBcd::Parse(start, 2, 15)->ToString());
        // The amounts and the undo label are taken after the setup paste, so only the correction
        // is compared and undone.
        const QStringList before = Amounts(w);
        const QString undoBefore = Actions(w).ActionUndo->text();

        // a range of two columns: the wallets of its rows, the column asked for
        SelectBlock(w, 2, SoldeColumn, 5, PayeColumn);
        w.Shown.clear();
        QString shown;
        AnswerBulk(QStringLiteral("Payé"), TBulkCorrectionDialog::TOperation(operation), amount, &shown);
        Actions(w).ActionCorrect->trigger();
        QCOMPARE(shown, preview);
        // A refused correction shows one message that holds the fragment and ends "Rien n'a été
        // corrigé.", and amounts and undo label are unchanged.
        if (result.startsWith(u'!')) {
            QCOMPARE(w.Shown.size(), 1);
            QVERIFY2(w.Shown.first().contains(result.mid(1)) && w.Shown.first().endsWith(QStringLiteral("Rien n'a été corrigé.")),
                     qPrintable(w.Shown.first()));
            QCOMPARE(Amounts(w), before);
            QCOMPARE(Actions(w).ActionUndo->text(), undoBefore);
            return;
        }
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QStringList landed;
        for (int r = 2; r <= 5; ++r)
            landed.append(QStringLiteral("%1:4=%2").arg(r).arg(result));
        QCOMPARE(Amounts(w), With(before, landed));
        // The undo label is "Annuler : corriger " followed by the preview text.
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : corriger ") + preview);
        CheckTotals(w);
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), before);
        CheckTotals(w);
    }

    void severalWalletsDeletedComeBackAtTheirPlaces()
    {
        TTestPrefix prefix; // a journal of this test alone
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(Eight);
        QList<int> order;
        for (int r = 0; r < 8; ++r)
            order.append(IdAt(w, r));
        // Row 3's wallet gets a typed change before it is deleted, so its return can be checked
        // with the change intact.
        w.Type(order[3], PayeColumn, QStringLiteral("3,33"));
        const QStringList amounts = Amounts(w);

        // rows 2 to 4 and 6, by their indicators
        ClickRowIndicator(w, 2);
        ClickRowIndicator(w, 4, Qt::ShiftModifier);
        // Rows 2 to 4 by Shift, and row 6 added by Ctrl: four wallets.
        ClickRowIndicator(w, 6, Qt::ControlModifier);
        w.Shown.clear();
        Key(w, Qt::Key_Delete, Qt::ControlModifier);
        // With several rows, Ctrl+Delete asks one question naming the count.
        QCOMPARE(w.Shown, QStringList{QStringLiteral("Supprimer les 4 porte-monnaie sélectionnés ?")});
        QList<int> left;
        for (int r = 0; r < Grid(w)->model()->rowCount(); ++r)
            left.append(IdAt(w, r));
        // The remaining wallets keep their order: rows 0, 1, 5 and 7.
        QCOMPARE(left, (QList<int>{order[0], order[1], order[5], order[7]}));
        QCOMPARE(w.Data().DeletedCount(), 4);
        // Row 3's typed change counts as deleted, not as modified, while that wallet is deleted.
        QCOMPARE(w.Data().ModifiedCount(), 0);
        QCOMPARE(Status(w), QStringLiteral("4 porte-monnaie chargés — 4 supprimés, non validés"));
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : supprimer 4 porte-monnaie"));
        CheckTotals(w);

        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QList<int> back;
        for (int r = 0; r < Grid(w)->model()->rowCount(); ++r)
            back.append(IdAt(w, r));
        // The undo puts each wallet back at its former row and reselects the same rows. Row 3's
        // change returns as the one modified wallet.
        QCOMPARE(back, order);
        QCOMPARE(SelectedCells(w), Rect(2, 0, 4, 9) + Rect(6, 0, 6, 9));
        QCOMPARE(Amounts(w), amounts);
        QCOMPARE(w.Data().DeletedCount(), 0);
        QCOMPARE(w.Data().ModifiedCount(), 1);
        CheckTotals(w);
        // The redo deletes the same four again.
        Key(w, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Grid(w)->model()->rowCount(), 4);
        QCOMPARE(w.Data().DeletedCount(), 4);
        CheckTotals(w);

        // one wallet keeps its own question; refused, nothing is deleted
        ClickCell(w, 1, 0);
        w.Shown.clear();
        // The next question is refused, so the single row stays and the count is still 4.
        Dialogs::Scripted().Answer = false;
        Key(w, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w.Shown, QStringList{QStringLiteral("Supprimer l'enregistrement ?")});
        QCOMPARE(Grid(w)->model()->rowCount(), 4);
        Dialogs::Scripted().Answer = true;
        Key(w, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(Grid(w)->model()->rowCount(), 3);
        // A single deletion has its own question and its own undo label.
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : supprimer le porte-monnaie"));

        // Valider writes the deletions left after one more undo
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        // After the last deletion is undone, Valider writes the four deletions still pending. The
        // database is then queried for the deleted ids and for the kept ones.
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.size() == 2, qPrintable(w.Shown.join(u'\n')));
        for (int i : {2, 3, 4, 6})
            QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID = %1").arg(order[i])).toInt(), 0);
        for (int i : {0, 1, 5, 7})
            QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID = %1").arg(order[i])).toInt(), 1);
        // Once the deletions are written, there is nothing left to undo.
        QVERIFY(!Actions(w).ActionUndo->isEnabled());
    }

    // Many rows at once are rebuilt in one go rather than moved one by one: the rows that come
    // back are still selected and the cursor stays in its column.
    void manyWalletsDeletedComeBackSelected()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        // IDs 2 to 101. The window loads those the demo holds.
        w.Select(QStringLiteral("pm.id between 2 and 101"));
        const int count = Grid(w)->model()->rowCount();
        // The test needs more than 64 rows and fails here, showing the count, if fewer were
        // loaded.
        QVERIFY2(count > 64, qPrintable(QString::number(count)));
        const QStringList amounts = Amounts(w);
        // The current cell is on Paye before Ctrl+A, so Paye is the column the cursor must keep.
        ClickCell(w, 5, PayeColumn);
        Key(w, Qt::Key_A, Qt::ControlModifier);
        Key(w, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(Grid(w)->model()->rowCount(), 0);
        // Every loaded wallet is counted as deleted, and no row is left.
        QCOMPARE(w.Data().DeletedCount(), count);

        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), amounts);
        // After the undo every row comes back selected whole, with the cursor on row 0 in Paye and
        // RecNo 1.
        QCOMPARE(SelectedCells(w), Rect(0, 0, count - 1, 9));
        QCOMPARE(Grid(w)->currentIndex(), Index(w, 0, PayeColumn));
        QCOMPARE(w.Data().RecNo(), 1);
        CheckTotals(w);
        // the redo takes them away again; what is left to type into keeps the column
        Key(w, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Grid(w)->model()->rowCount(), 0);
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        // Even after a redo and a second undo, the cursor is still in Paye.
        QCOMPARE(Grid(w)->currentIndex().column(), PayeColumn);
    }

    void undoAndRedoAcrossAPasteAndABulkCorrection()
    {
        TTestPrefix prefix; // a journal of this test alone
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(Eight);
        // The database as loaded, read back later to find which wallets Valider wrote.
        const QMap<int, QString> loaded = AllRows(*db);
        const QStringList start = Amounts(w);
        const QString loadedStatus = Status(w);

        // a typed cell, a paste over it and others, a bulk correction over part of both
        w.Type(IdAt(w, 0), PayeColumn, QStringLiteral("10"));
        ClickCell(w, 0, PayeColumn);
        // A 3 by 2 block from 0:Paye: Paye of rows 0 to 2 gets 11, 12 and 13, and Conso gets 1, 2
        // and 3. That makes six amounts over three wallets.
        Paste(w, QStringLiteral("11\t1\r\n12\t2\r\n13\t3\r\n"));
        const QStringList pasted = Amounts(w);
        QCOMPARE(Status(w), QStringLiteral("8 porte-monnaie chargés — 3 modifiés, non validés"));
        SelectBlock(w, 2, PayeColumn, 5, PayeColumn);
        QString preview;
        // +5 on Paye of rows 2 to 5 turns row 2's 13 into 18,00. The wallets of rows 0 to 5 are
        // now modified, six in all.
        AnswerBulk(QStringLiteral("Payé"), TBulkCorrectionDialog::TOperation::Add, QStringLiteral("5"), &preview);
        Actions(w).ActionCorrect->trigger();
        const QStringList corrected = Amounts(w);
        QCOMPARE(Index(w, 2, PayeColumn).data().toString(), QStringLiteral("18,00"));
        QCOMPARE(Status(w), QStringLiteral("8 porte-monnaie chargés — 6 modifiés, non validés"));
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : corriger 4 porte-monnaie : Payé + 5,00"));
        CheckTotals(w);
        // TERVANE_GRID_PICTURE=folder keeps pictures of the window and of its grid menu here
        if (const QString folder = qEnvironmentVariable("TERVANE_GRID_PICTURE"); !folder.isEmpty()) {
            QVERIFY(w.Window->grab().save(folder + QStringLiteral("/grid-window.png")));
            QMenu* menu = w.Window->findChild<QMenu*>();
            // The window's first QMenu child is sized before its picture is taken, since it is not
            // opened here.
            menu->adjustSize();
            QVERIFY(menu->grab().save(folder + QStringLiteral("/grid-menu.png")));
        }

        // Undoing the correction brings back the state after the paste and reselects what it
        // restored. The redo label names the correction just undone.
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), pasted);
        // what the undo put back is selected, the cursor on its first cell
        QCOMPARE(SelectedCells(w), Rect(2, PayeColumn, 5, PayeColumn));
        QCOMPARE(Grid(w)->currentIndex(), Index(w, 2, PayeColumn));
        QCOMPARE(w.Data().RecNo(), 3);
        QCOMPARE(Status(w), QStringLiteral("8 porte-monnaie chargés — 3 modifiés, non validés"));
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : coller 6 montants"));
        QCOMPARE(Actions(w).ActionRedo->text(), QStringLiteral("Rétablir : corriger 4 porte-monnaie : Payé + 5,00"));
        CheckTotals(w);
        // Undoing the paste leaves row 0's typed 10,00 as the only marked cell.
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Index(w, 0, PayeColumn).data().toString(), QStringLiteral("10,00"));
        QCOMPARE(Marked(w), QStringList{QStringLiteral("0:4")});
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : corriger « Payé »"));
        // Undoing the typing brings everything back as loaded, with nothing left to undo.
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), start);
        QCOMPARE(Marked(w), QStringList());
        QCOMPARE(Status(w), loadedStatus);
        QVERIFY(!Actions(w).ActionUndo->isEnabled());
        CheckTotals(w);

        // Ctrl+Y and Ctrl+Shift+Z redo
        Key(w, Qt::Key_Y, Qt::ControlModifier);
        Key(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        Key(w, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Amounts(w), corrected);
        QVERIFY(!Actions(w).ActionRedo->isEnabled());
        CheckTotals(w);

        // the per-wallet revert is an action too
        ClickCell(w, 2, 0);
        // Revert on row 2's wallet clears every mark of that row. It is an action of its own,
        // which Ctrl+Z takes back.
        w.Window->ActionRevert->trigger();
        QCOMPARE(Marked(w).filter(QRegularExpression(QStringLiteral("^2:"))), QStringList());
        QCOMPARE(Actions(w).ActionUndo->text(), QStringLiteral("Annuler : annuler la correction d'un porte-monnaie"));
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), corrected);
        // and so is the revert of everything
        w.Window->ActionRevertAll->trigger();
        QCOMPARE(Amounts(w), start);
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Amounts(w), corrected);

        // undo the bulk correction, then Valider: exactly the wallets that differ from what
        // was loaded are written, with the values shown
        Key(w, Qt::Key_Z, Qt::ControlModifier);
        // wallet 1 back to its loaded values by hand
        ClickCell(w, 1, PayeColumn);
        // start[1 * 3 + 1] and start[1 * 3 + 2] are row 1's loaded Paye and Conso. Pasted as one
        // line from 1:Paye, they put both back as loaded.
        Paste(w, start[1 * 3 + 1].section(u'=', 1) + u'\t' + start[1 * 3 + 2].section(u'=', 1));
        const QStringList shown = Amounts(w);
        QList<int> differing;
        // Each wallet with any amount that differs from what was loaded is listed once.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 3; ++c)
                if (shown[r * 3 + c] != start[r * 3 + c] && !differing.contains(IdAt(w, r)))
                    differing.append(IdAt(w, r));
        // Sorted because QMap iterates its keys in ascending order, which is the order `written`
        // will follow.
        std::sort(differing.begin(), differing.end());
        // Row 1's wallet, back to its loaded values by hand, is not counted as a change.
        QCOMPARE(w.Data().ChangeCount(), differing.size());
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        const QMap<int, QString> after = AllRows(*db);
        QList<int> written;
        // A wallet counts as written when its row text differs from the one read at load.
        for (auto it = after.begin(); it != after.end(); ++it)
            if (loaded.value(it.key()) != it.value())
                written.append(it.key());
        QCOMPARE(written, differing);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 3; ++c) {
                const QString text = shown[r * 3 + c].section(u'=', 1);
                // AllRows fields 0 to 2 are solde, paid and consumed, in the grid's order. An
                // empty cell is expected in the database as "<null>".
                QCOMPARE(after[IdAt(w, r)].section(u'|', c, c), text.isEmpty() ? QStringLiteral("<null>") : text);
            }
        // what is written is not undone here
        QVERIFY(!Actions(w).ActionUndo->isEnabled());
        QVERIFY(!Actions(w).ActionRedo->isEnabled());
        // After Valider no cell is marked and there is nothing to undo or redo.
        QCOMPARE(Marked(w), QStringList());
    }
    void aThousandConflictsAreSettledInOneList_data()
    {
        // The three ways the conflict list settles every row at once.
        QTest::addColumn<QString>("choice");
        QTest::newRow("keep all, the deleted ones dropped one by one") << QStringLiteral("keep");
        QTest::newRow("take all") << QStringLiteral("take");
        QTest::newRow("leave all") << QStringLiteral("leave");
    }

    void aThousandConflictsAreSettledInOneList()
    {
        QFETCH(QString, choice);
        TTestPrefix prefix; // a journal of this test alone
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // Inserts 1000 wallets of year 2030, each built from a pair of existing rows with the paid
        // amount taken from the pair's second row. Only these are loaded by "pm.annee = 2030".
        db->Execute(QStringLiteral("insert into PORTE_MONNAIE (INDIVIDU, SERVICE, SOUS_SERVICE, ANNEE, TRIMESTRE, SOLDE_ANTERIEUR, PAYE, CONSOMME) "
                                   "select first 1000 p.INDIVIDU, p.SERVICE, p.SOUS_SERVICE, 2030, 1, p.SOLDE_ANTERIEUR, q.PAYE, p.CONSOMME "
                                   "from PORTE_MONNAIE p cross join PORTE_MONNAIE q"));
        TWindow w(*db);
        w.Select(QStringLiteral("pm.annee = 2030"));
        QCOMPARE(Grid(w)->model()->rowCount(), 1000);
        // The whole table before anything happens, demo wallets included.
        const QMap<int, QString> loaded = AllRows(*db);

        // every wallet one euro more paid; meanwhile a colleague adds two euros to what they paid,
        // sets what they consumed, and deletes two of them
        Key(w, Qt::Key_A, Qt::ControlModifier);
        QString preview;
        AnswerBulk(QStringLiteral("Payé"), TBulkCorrectionDialog::TOperation::Add, QStringLiteral("1"), &preview);
        Actions(w).ActionCorrect->trigger();
        // The count part of the preview comes from WalletCorrections::Wallets(1000) rather than
        // being spelled out.
        QCOMPARE(preview, WalletCorrections::Wallets(1000) + QStringLiteral(" : Payé + 1,00"));
        QCOMPARE(w.Data().ChangeCount(), 1000);
        // The wallets of rows 10 and 500, deleted next through the database while the window still
        // holds them.
        const int deleted1 = IdAt(w, 10), deleted2 = IdAt(w, 500);
        // coalesce makes a null paid amount 2. Every consumption becomes 1,25, and the two wallets
        // are deleted.
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = coalesce(PAYE, 0) + 2, CONSOMME = 1.25 where ANNEE = 2030;"
                                   "delete from PORTE_MONNAIE where ID in (%1, %2)").arg(deleted1).arg(deleted2));
        // The table as the colleague left it. The first Valider must not change it.
        const QMap<int, QString> meanwhile = AllRows(*db);

        int rows = 0, said = 0, bold = 0;
        // The counters are captured by reference and read once Valider has opened and settled the
        // list.
        WhenModal<TConflictListDialog>([&](TConflictListDialog* d) {
            rows = d->Table->rowCount();
            for (int r = 0; r < rows; ++r) {
                const bool gone = d->Table->item(r, 0)->text().contains(QStringLiteral("supprimé par un autre utilisateur"));
                said += gone;
                // the paid amount corrected, and the amounts changed meanwhile, in bold
                bold += !gone && d->Table->item(r, 6)->font().bold() && d->Table->item(r, 5)->font().bold()
                        && !d->Table->item(r, 4)->font().bold() && d->Table->item(r, 8)->text() == QStringLiteral("1,25")
                        && d->Table->item(r, 8)->font().bold() == (d->Table->item(r, 7)->text() != QStringLiteral("1,25"));
            }
            QTest::mouseClick(choice == QStringLiteral("keep") ? d->KeepAllButton : choice == QStringLiteral("take") ? d->TakeAllButton : d->LeaveAllButton,
                              Qt::LeftButton);
            // After Keep all, each deleted wallet is left pending, and the test drops them one at
            // a time with DropDeleted.
            if (choice == QStringLiteral("keep"))
                for (int r = 0; r < rows; ++r)
                    if (d->Table->item(r, 0)->text().contains(QStringLiteral("supprimé par un autre utilisateur"))) {
                        QCOMPARE(d->Choice(r), int(TConflictDialog::LeavePending));
                        d->SetChoice(r, TConflictDialog::DropDeleted);
                    }
            QTest::mouseClick(d->ApplyButton, Qt::LeftButton);
        });
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // Waits until the dialog's callback has run, then checks what it counted.
        QTRY_COMPARE(rows, 1000);
        QCOMPARE(said, 2);
        QCOMPARE(bold, 998);
        // The first Valider writes nothing and reports that no change was recorded.
        QVERIFY2(w.Shown.size() == 1 && w.Shown1().startsWith(QStringLiteral("Aucune modification n'a été enregistrée.")), qPrintable(w.Shown.join(u'\n')));
        // Whatever the choice, the table stays as the colleague left it.
        QCOMPARE(AllRows(*db), meanwhile);
        // the settled wallets cannot be undone back to values read before the conflict
        QVERIFY(!Actions(w).ActionUndo->isEnabled());

        if (choice == QStringLiteral("leave")) {
            // Leave all keeps the 1000 corrections pending and every row in the grid, the two
            // deleted wallets included.
            QCOMPARE(w.Data().ChangeCount(), 1000);
            QCOMPARE(Grid(w)->model()->rowCount(), 1000);
            return;
        }
        QCOMPARE(Grid(w)->model()->rowCount(), 998);
        // Keep and take both drop the two deleted wallets, leaving 998. Keep leaves the 998
        // corrections pending, and take discards them.
        QCOMPARE(w.Data().ChangeCount(), choice == QStringLiteral("keep") ? 998 : 0);
        const int id = w.Data().FieldByName(QStringLiteral("ID")).Index();
        for (int r = 0; r < 998; ++r)
            QCOMPARE(Index(w, r, ConsoColumn).data().toString(), QStringLiteral("1,25"));
        if (choice == QStringLiteral("take")) {
            for (int r = 0; r < 998; ++r)
                QCOMPARE(Index(w, r, PayeColumn).data().toString().isEmpty() ? QStringLiteral("<null>") : Index(w, r, PayeColumn).data().toString(),
                         meanwhile[w.Data().ValueAt(r, id).toInt()].section(u'|', 1, 1));
            return;
        }
        // kept: the next Valider writes the corrections on top of the colleague's values
        w.Shown.clear();
        // The second Valider meets no conflict and writes the 998 kept corrections.
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(w.Data().ChangeCount(), 0);
        const QMap<int, QString> after = AllRows(*db);
        // The table has the two deleted wallets fewer.
        QCOMPARE(after.size(), loaded.size() - 2);
        int written = 0;
        for (auto it = after.begin(); it != after.end(); ++it) {
            // the demo's own wallets were not loaded
            if (it.value().section(u'|', 3, 3) != QStringLiteral("2030")) {
                QCOMPARE(it.value(), loaded[it.key()]);
                continue;
            }
            ++written;
            const QString before = loaded[it.key()].section(u'|', 1, 1);
            // The paid amount written is the loaded one plus 1,00, as Units() + 100 at two
            // decimals. For example, 3,50 gives 350 + 100 = 450, shown "4,50", and a null gives
            // 1,00. The colleague's +2 is not in it.
            const TBcd paid = before == QStringLiteral("<null>") ? TBcd(100, 2) : TBcd(TBcd::Parse(before, 2, 15)->Units() + 100, 2);
            QCOMPARE(it.value().section(u'|', 1, 1), paid.ToString());
            // The consumption keeps the colleague's 1,25.
            QCOMPARE(it.value().section(u'|', 2, 2), QStringLiteral("1,25"));
        }
        // Exactly the 998 wallets of 2030 that remain were checked.
        QCOMPARE(written, 998);
    }
};


TERVANE_TEST_MAIN(TestWalletGrid)
#include "tst_wallet_grid.moc"
