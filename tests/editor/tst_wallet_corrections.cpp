// Corrections in the wallet window from the operator's side, on a real database read back
// through connections of their own: what the grid marks and the status line says, undoing,
// conflicts settled wallet by wallet, totals against the database's own sums, the export read
// back, and the journal of what a commit wrote.
#include "testsupport/WalletWindow.h"
#include "testsupport/SqlTrace.h"
#include "data/Journal.h"
#include "editor/ConflictDialog.h"
#include "editor/WalletCorrections.h"
#include "editor/ConflictListDialog.h"
#include <QTableWidget>
#include "platform/dataset/DataSetTotals.h"
#include "platform/paths/LocalFiles.h"
#include "platform/values/Bcd.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTime>
#include <cerrno>
#include <functional>
#include <limits>
#include <optional>

namespace {

// The export's and the journal's dialect read back strictly: UTF-8 after a byte-order mark,
// ';' between fields, CR LF after every line, a quoted field's quotes doubled. Anything else is
// an error, so that a fault of the writer cannot pass as a field.
std::optional<QList<QStringList>> ParseCsv(const QByteArray& bytes, QString* error)
{
    // The byte-order mark is checked first; without it nothing else is read.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        *error = QStringLiteral("no byte-order mark");
        return std::nullopt;
    }
    // The decoder reports invalid UTF-8 through hasError only after the whole rest has been
    // decoded.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes.mid(3));
    if (utf8.hasError()) {
        *error = QStringLiteral("not UTF-8");
        return std::nullopt;
    }
    // field collects the current field, fields the current line, and rows the lines finished by CR
    // LF.
    QList<QStringList> rows;
    QStringList fields;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // A quote opens a quoted field only at the start of a field. A quote inside an unquoted
        // field falls through to the bare-quote error below.
        if (text[i] == u'"' && field.isEmpty()) {
            ++i;
            for (;;) {
                if (i >= n) {
                    *error = QStringLiteral("a quoted field never ends");
                    return std::nullopt;
                }
                if (text[i] == u'"') {
                    // A doubled quote inside a quoted field stands for one quote: "a""b" reads as
                    // a"b.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // After the closing quote, only ';', CR or the end of the text may follow. Text at the
            // end without CR LF is then caught by the final check.
            if (i < n && text[i] != u';' && text[i] != u'\r') {
                *error = QStringLiteral("text after a closing quote at %1").arg(i);
                return std::nullopt;
            }
            continue;
        }
        const QChar c = text[i];
        if (c == u';') {
            fields.append(field);
            field.clear();
            ++i;
        } else if (c == u'\r') {
            // CR must be followed by LF. The pair appends the last field and closes the line, so
            // "a;b\r\n" gives the row {"a", "b"}.
            if (i + 1 >= n || text[i + 1] != u'\n') {
                *error = QStringLiteral("a CR without LF at %1").arg(i);
                return std::nullopt;
            }
            fields.append(field);
            field.clear();
            rows.append(fields);
            fields.clear();
            i += 2;
        } else if (c == u'\n' || c == u'"') {
            *error = QStringLiteral("a bare %1 at %2").arg(c == u'\n' ? QStringLiteral("LF") : QStringLiteral("quote")).arg(i);
            return std::nullopt;
        } else {
            field += c;
            ++i;
        }
    }
    // Anything left over means the last line was not closed. A text holding only the byte-order
    // mark gives zero rows.
    if (!fields.isEmpty() || !field.isEmpty()) {
        *error = QStringLiteral("the last line has no CR LF");
        return std::nullopt;
    }
    return rows;
}

// A file that cannot be opened reads as empty bytes, which ParseCsv then rejects for having no
// byte-order mark.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The grid as the operator sees it: titles, then every row's texts.
QList<QStringList> GridTable(const TWindow& w)
{
    // The titles come first, so grid row r is table entry r + 1; the tests use RowOf(id) + 1 for
    // that reason. The texts are the display role, as the operator reads them.
    const QAbstractItemModel* model = w.Window->DBGrid1->model();
    QList<QStringList> table;
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles.append(model->headerData(c, Qt::Horizontal).toString());
    table.append(titles);
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model->columnCount(); ++c)
            row.append(model->index(r, c).data().toString());
        table.append(row);
    }
    return table;
}

// The key is read from the data set by row number, so grid rows and data-set rows must be in the
// same order.
int IdAt(const TWindow& w, int row)
{
    return w.Data().ValueAt(row, w.Data().FieldByName(QStringLiteral("ID")).Index()).toInt();
}

// Every cell that stands out as corrected and not yet written, "id:title" sorted; bold, tint
// and tooltip must go together.
QStringList MarkedCells(const TWindow& w)
{
    // When bold, tint and tooltip disagree for a cell, a single line naming that cell is returned
    // instead of the list, so any comparison fails and shows where.
    const QAbstractItemModel* model = w.Window->DBGrid1->model();
    QStringList marked;
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            const QVariant font = index.data(Qt::FontRole);
            const bool bold = font.isValid() && font.value<QFont>().bold();
            const bool tinted = index.data(Qt::BackgroundRole).value<QColor>() == TDBGridModel::PendingColor();
            const bool tip = index.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Corrigé, pas encore validé"));
            if (bold != tinted || bold != tip)
                return {QStringLiteral("row %1 column %2: bold %3, tint %4, tooltip %5").arg(r).arg(c).arg(bold).arg(tinted).arg(tip)};
            if (bold)
                marked.append(QStringLiteral("%1:%2").arg(IdAt(w, r)).arg(model->headerData(c, Qt::Horizontal).toString()));
        }
    }
    marked.sort();
    return marked;
}

// The row indicators that show something: "id:text", with "+" for the tint of a pending row.
QStringList Indicators(const TWindow& w)
{
    // Only rows whose header shows text or the pending tint are listed: "2:*+" is a pending wallet
    // that is not current, and "3:▶+" is the current one with a pending change.
    const QAbstractItemModel* model = w.Window->DBGrid1->model();
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString text = model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString();
        const bool tinted = model->headerData(r, Qt::Vertical, TDBGridModel::PendingRole).toBool();
        if (!text.isEmpty() || tinted)
            shown.append(QStringLiteral("%1:%2%3").arg(IdAt(w, r)).arg(text, tinted ? QStringLiteral("+") : QString()));
    }
    return shown;
}

QString Status(const TWindow& w)
{
    return w.Window->StatusLabel->text();
}

// Focus goes to the grid first, so keys sent to it next land on this cell; column 0 is used unless
// a column is given.
void MakeCurrent(TWindow& w, int id, int column = 0)
{
    TDBGrid* grid = w.Window->DBGrid1;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(w.RowOf(id), column));
}

void DeleteWallet(TWindow& w, int id)
{
    MakeCurrent(w, id);
    QTest::keyClick(w.Window->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
}

// ActionRevert acts on the current wallet, so it is made current first.
void UndoWallet(TWindow& w, int id)
{
    MakeCurrent(w, id);
    w.Window->ActionRevert->trigger();
}

// Empties a cell as the operator does: F2, everything selected and erased, Enter.
void ClearCell(TWindow& w, int id, int column)
{
    // A failed QVERIFY here returns from this helper only, which is why the totals test checks
    // QTest::currentTestFailed after each step.
    MakeCurrent(w, id, column);
    QTest::keyClick(w.Window->DBGrid1, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), QString());
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the edit committed by Return reach the data set before the caller reads the cell or the
    // totals.
    QCoreApplication::processEvents();
}

QMenu* GridMenu(const TWindow& w)
{
    // The first QMenu under the window, which these tests use as the grid's context menu.
    return w.Window->findChild<QMenu*>();
}

// "enregistré à HH:mm : ..." said between `before` and now.
bool SavedBetween(const QString& status, const QTime& before, const QString& expected)
{
    // Both the time before the click and the time now are tried, so a minute that turns during
    // Valider still matches: before 10:59 and after 11:00 accept either text.
    const QTime after = QTime::currentTime();
    for (const QTime& t : {before, after})
        if (status == expected.arg(t.toString(QStringLiteral("HH:mm"))))
            return true;
    return false;
}

// An amount as the French reader sees money: "-1 234 567,89" with narrow no-break spaces.
QString FrenchMoney(qint64 units)
{
    const bool negative = units < 0;
    // The magnitude is taken as unsigned, so negating the most negative qint64 cannot overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    const QString digits = QString::number(magnitude / 100);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A narrow no-break space goes in wherever the digits left to write are a multiple of
        // three. For -123456789 hundredths, the integer part "1234567" becomes "1 234 567" and the
        // result is "-1 234 567,89".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QChar(0x202F);
        grouped += digits[i];
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + u',' + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QChar(u'0'));
}

// The database's own sums of the wallets that still exist among `ids`, and the balance.
std::array<qint64, 4> DatabaseSums(const TTestDatabase& db, const QList<int>& ids)
{
    // The sums come through a connection of their own, so they show only what is committed in the
    // database, not what the window holds.
    auto connection = db.ConnectAsDba();
    TTransaction t(*connection);
    // The fourth column treats each null sum as zero, so the balance exists even when a whole
    // column is null.
    TStatement s(t, QStringLiteral("select sum(SOLDE_ANTERIEUR), sum(PAYE), sum(CONSOMME), "
                                   "coalesce(sum(SOLDE_ANTERIEUR), 0) + coalesce(sum(PAYE), 0) - coalesce(sum(CONSOMME), 0) "
                                   "from PORTE_MONNAIE where ID in (%1)")
                        .arg(IdList(ids)));
    s.Open();
    std::array<qint64, 4> sums{};
    if (s.Fetch())
        for (int c = 0; c < 4; ++c) {
            // every column of the sums has two decimals
            const QVariant v = s.Value(c);
            // Each sum is brought to two decimals and kept as its Units(), which CompareTotals
            // turns back into a scale-2 TBcd. A value that is not valid counts as 0.
            sums[size_t(c)] = v.isValid() ? v.value<TBcd>().Rescaled(2).value_or(TBcd()).Units() : 0;
        }
    return sums;
}

// The window's totals against the database's sums, figures and text alike.
void CompareTotals(const TWindow& w, const std::array<qint64, 4>& sums)
{
    const TDataSetTotals& totals = w.Window->Totals();
    // Only the first three sums are compared as figures; the balance, the fourth sum, is checked
    // only in the label's text below.
    for (int i = 0; i < 3; ++i) {
        TBcdSum expected(2);
        expected.Add(TBcd(sums[size_t(i)], 2));
        QVERIFY2(totals.Sum(i) == expected, qPrintable(QStringLiteral("sum %1: %2 shown, %3 in the database")
                                                           .arg(i)
                                                           .arg(totals.Sum(i).ToString(), expected.ToString())));
    }
    QCOMPARE(totals.Count(), std::int64_t(w.Data().RecordCount()));
    QCOMPARE(w.Window->TotalsLabel->text(), QStringLiteral("Totaux : solde antérieur %1 · payé %2 · consommé %3 · solde %4")
                                                .arg(FrenchMoney(sums[0]), FrenchMoney(sums[1]), FrenchMoney(sums[2]), FrenchMoney(sums[3])));
}

QStringList Files(const QString& folder)
{
    // Hidden and system files are listed too, so a leftover temporary file from a failed write
    // would show up in the comparison.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A column of the journal by its title.
int JournalColumn(const QString& title)
{
    // Returns -1 when the title is not in the journal's titles.
    return int(TJournal::Titles().indexOf(title));
}

// Answers the conflict dialogs to come, one after the other, in order.
void AnswerConflicts(QList<std::function<void(TConflictDialog*)>> answers)
{
    // Each handler registers the next one before it answers, so the next dialog, which may open
    // from inside that answer, already has its handler.
    if (answers.isEmpty())
        return;
    const auto first = answers.takeFirst();
    WhenModal<TConflictDialog>([first, answers](TConflictDialog* dialog) {
        AnswerConflicts(answers);
        first(dialog);
    });
}

QString DatabaseAmount(const QString& row, int section)
{
    // Section 0 is the earlier balance, 1 PAYE and 2 CONSOMME, as aConflictIsSettledWalletByWallet
    // reads them from AllRows.
    return row.section(u'|', section, section);
}

} // namespace

class TestWalletCorrections : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so a test that fails halfway cannot leave a scripted file
    // name, a "no" answer or a failing write hook to the next one.
    void cleanup()
    {
        Dialogs::Scripted().FileName.clear();
        Dialogs::Scripted().Answer = true;
        LocalFiles::SetWriteFunction(nullptr);
    }

    void countsAreGroupedAsTheFrenchLocaleGroupsThem_data()
    {
        QTest::addColumn<qint64>("n");
        // Zero, numbers on each side of a group boundary, negatives and both qint64 extremes; the
        // minimum cannot be negated within qint64.
        for (const qint64 n : {qint64(0), qint64(7), qint64(999), qint64(1000), qint64(12345), qint64(100000), qint64(1234567),
                               qint64(-1), qint64(-1234), qint64(-999999), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})
            QTest::addRow("%lld", static_cast<long long>(n)) << n;
    }

    void countsAreGroupedAsTheFrenchLocaleGroupsThem()
    {
        QFETCH(qint64, n);
        // The expected text is the French locale's own grouping, so Number must use the same
        // separator and group size.
        QCOMPARE(WalletCorrections::Number(n), QLocale(QLocale::French).toString(n));
    }

    void marksAndStatusFollowTheCorrections()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        // Five wallets are loaded, and the status line announces that count before any correction.
        w.Select(QStringLiteral("pm.id in (2, 3, 4, 5, 6)"));
        QCOMPARE(Status(w), QStringLiteral("5 porte-monnaie chargés"));
        QCOMPARE(MarkedCells(w), QStringList());
        // The loaded texts are kept to check the tooltip and to confirm that undoing brings them
        // back.
        const QString loadedPaye2 = CellText(w, 2, PayeColumn);
        const QString loadedSolde3 = CellText(w, 3, SoldeColumn);

        w.Type(2, PayeColumn, QStringLiteral("12,50"));
        w.Type(3, ConsoColumn, QStringLiteral("-4"));
        w.Type(3, SoldeColumn, QStringLiteral("1"));
        // Three cells in two wallets are marked, each named by its wallet key and the grid's
        // column title.
        QCOMPARE(MarkedCells(w), (QStringList{QStringLiteral("2:Payé"), QStringLiteral("3:Conso"), QStringLiteral("3:SoldeAnterieur")}));
        // The tooltip repeats the loaded value, and "(vide)" stands for an empty one.
        QCOMPARE(w.Window->DBGrid1->model()->index(w.RowOf(2), PayeColumn).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Corrigé, pas encore validé. Valeur chargée : %1").arg(loadedPaye2.isEmpty() ? QStringLiteral("(vide)") : loadedPaye2));
        // the current wallet shows the cursor, the other pending one the star; both are tinted
        // (Enter went down to the next wallet: back to the last one corrected)
        MakeCurrent(w, 3, SoldeColumn);
        QStringList indicators = Indicators(w);
        indicators.sort();
        QCOMPARE(indicators, (QStringList{QStringLiteral("2:*+"), QStringLiteral("3:▶+")}));
        QCOMPARE(Status(w), QStringLiteral("5 porte-monnaie chargés — 2 modifiés, non validés"));
        // a value typed back to what was loaded is no correction any more
        w.Type(3, SoldeColumn, loadedSolde3);
        // Typing the loaded value back removes the mark from that cell only; wallet 3's CONSOMME
        // stays corrected.
        QVERIFY(!MarkedCells(w).contains(QStringLiteral("3:SoldeAnterieur")));

        // The deletion question is answered yes, so wallet 4 leaves the grid and the count falls
        // to 4.
        Dialogs::Scripted().Answer = true;
        DeleteWallet(w, 4);
        QCOMPARE(Status(w), QStringLiteral("4 porte-monnaie chargés — 2 modifiés, 1 supprimé, non validés"));

        // the per-wallet revert undoes the current wallet only
        UndoWallet(w, 2);
        QCOMPARE(CellText(w, 2, PayeColumn), loadedPaye2);
        // Only 3:Conso is left, because wallet 3's earlier balance was already typed back.
        QCOMPARE(MarkedCells(w), QStringList{QStringLiteral("3:Conso")});
        // Wallet 2 is current and shows the cursor, with no star and no tint once it has nothing
        // pending.
        QCOMPARE(Indicators(w).filter(QStringLiteral("2:")), QStringList{QStringLiteral("2:▶")});
        QCOMPARE(Status(w), QStringLiteral("4 porte-monnaie chargés — 1 modifié, 1 supprimé, non validés"));
        // nothing to undo on a wallet without correction: the entry is off
        QVERIFY(!w.Window->ActionRevert->isEnabled());
        // Ctrl+Z undoes the last action, that revert, and Ctrl+Y does it again
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        // Three wallets are pending again after Ctrl+Z: 2 and 3 modified, 4 deleted.
        QCOMPARE(w.Data().ChangeCount(), 3);
        QVERIFY(CellText(w, 2, PayeColumn) != loadedPaye2);
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w.Data().ChangeCount(), 2);
        QCOMPARE(CellText(w, 2, PayeColumn), loadedPaye2);

        // the menu's entry, the menu opened by the menu key
        MakeCurrent(w, 3, ConsoColumn);
        QVERIFY(w.Window->ActionRevert->isEnabled());
        QMenu* menu = GridMenu(w);
        QVERIFY(menu);
        QVERIFY(!menu->isVisible());
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_Menu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->actions().contains(w.Window->ActionRevert));
        // Clicking the centre of the entry's geometry picks the revert entry as a mouse would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w.Window->ActionRevert).center());
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(MarkedCells(w), QStringList());
        // Reverting wallet 3 leaves only the deletion.
        QCOMPARE(Status(w), QStringLiteral("4 porte-monnaie chargés — 1 supprimé, non validé"));
        // Shift+F10 opens it too
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(menu->isVisible());
        // Wallet 3 now has nothing to undo, while undo-all stays on because the deletion is still
        // pending.
        QVERIFY(!w.Window->ActionRevert->isEnabled());
        QVERIFY(w.Window->ActionRevertAll->isEnabled());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        // the test platform hands the activation back to a closed menu late, which a desktop does not
        QTest::qWait(50);
        QApplication::setActiveWindow(w.Window.get());
        QVERIFY(QTest::qWaitForWindowActive(w.Window.get()));

        // everything undone, after the question: the deleted wallet comes back
        w.Type(5, PayeColumn, QStringLiteral("3"));
        // Wallet 5 is now pending along with the deletion, which gives the question's counts of
        // one modified and one deleted.
        w.Shown.clear();
        Dialogs::Scripted().Answer = false;
        w.Window->ActionRevertAll->trigger();
        QCOMPARE(w.Shown, QStringList{TFMAJData::CancelAllQuestion(1, 1)});
        // "No" leaves both pending changes in place.
        QCOMPARE(w.Data().ChangeCount(), 2);
        Dialogs::Scripted().Answer = true;
        w.Window->ActionRevertAll->trigger();
        // "Yes" undoes everything, and deleted wallet 4 is back among five rows.
        QCOMPARE(w.Data().ChangeCount(), 0);
        QCOMPARE(w.Data().RecordCount(), 5);
        QVERIFY(w.RowOf(4) >= 0);
        QCOMPARE(MarkedCells(w), QStringList());
        QCOMPARE(Indicators(w).filter(QStringLiteral("*")), QStringList());
        QCOMPARE(Status(w), QStringLiteral("5 porte-monnaie chargés"));

        // Esc while typing abandons that cell alone, not the wallet's other correction
        w.Type(6, PayeColumn, QStringLiteral("8"));
        MakeCurrent(w, 6, ConsoColumn);
        const QString conso6 = CellText(w, 6, ConsoColumn);
        // A digit typed on the grid opens the editor with that digit, and the later keys go to the
        // editor.
        QTest::keyClicks(w.Window->DBGrid1, QStringLiteral("9"));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("99"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        // Escape restores the loaded CONSOMME, while PAYE's committed 8,00 stays pending and the
        // data set returns to browsing.
        QCOMPARE(CellText(w, 6, ConsoColumn), conso6);
        QCOMPARE(CellText(w, 6, PayeColumn), QStringLiteral("8,00"));
        QCOMPARE(MarkedCells(w), QStringList{QStringLiteral("6:Payé")});
        QCOMPARE(w.Data().State(), TDataSetState::dsBrowse);

        // Valider: said saved, at what time, how many
        w.Type(5, PayeColumn, QStringLiteral("3"));
        // Pending now: 5 and 6 modified and 2 deleted. The deletion question was answered before
        // Shown was cleared, so Valider itself must show nothing.
        DeleteWallet(w, 2);
        w.Shown.clear();
        QTime before = QTime::currentTime();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QVERIFY2(SavedBetween(Status(w), before, QStringLiteral("4 porte-monnaie chargés — enregistré à %1 : 2 modifiés, 1 supprimé")),
                 qPrintable(Status(w)));
        QCOMPARE(MarkedCells(w), QStringList());
        QCOMPARE(Indicators(w).filter(QStringLiteral("+")), QStringList());
        // Wallet 6's PAYE is in the database, read back through a connection of its own.
        QCOMPARE(Cell(*db, 6, "PAYE"), QStringLiteral("8,00"));

        // the next correction replaces what was said about the commit
        w.Type(3, PayeColumn, QStringLiteral("1"));
        // The first correction after a commit replaces the "enregistré" text, and undoing it
        // leaves only the loaded count.
        QCOMPARE(Status(w), QStringLiteral("4 porte-monnaie chargés — 1 modifié, non validé"));
        UndoWallet(w, 3);
        QCOMPARE(Status(w), QStringLiteral("4 porte-monnaie chargés"));
    }

    void validerWithNothingPendingStartsNoTransaction()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3)"));
        {
            // The trace covers only the click; no lines at all means Valider sent no statement,
            // not even a transaction start.
            TSqlTrace trace;
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            QCOMPARE(trace.Lines(), QStringList());
        }
        QVERIFY(w.Shown.isEmpty());
        QCOMPARE(Status(w), QStringLiteral("2 porte-monnaie chargés — rien à enregistrer : aucune correction en attente"));

        // a correction typed and undone leaves nothing either
        w.Type(2, PayeColumn, QStringLiteral("5"));
        UndoWallet(w, 2);
        {
            TSqlTrace trace;
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            QCOMPARE(trace.Lines(), QStringList());
        }
        QCOMPARE(Status(w), QStringLiteral("2 porte-monnaie chargés — rien à enregistrer : aucune correction en attente"));

        // the same trace sees the transaction of a Valider that has something to write
        w.Type(2, PayeColumn, QStringLiteral("5"));
        TSqlTrace trace;
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // Once something is pending, the same trace sees exactly one transaction start and one
        // commit.
        QCOMPARE(trace.Count(QStringLiteral("start transaction (read committed, wait")), 1);
        QCOMPARE(trace.Count(QStringLiteral("commit in")), 1);
    }

    void aRefusedValiderShowsTheRefusedWallet()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // The trigger refuses any update that sets PAYE to 666 by raising E_REFUS; the grant lets
        // the client account raise it.
        db->Execute(QStringLiteral("create exception E_REFUS 'montant refusé';"
                                   "set term ^ ;"
                                   "create trigger PM_REFUS for PORTE_MONNAIE before update as begin"
                                   "  if (new.PAYE = 666) then exception E_REFUS; end^"
                                   "set term ; ^"
                                   "grant usage on exception E_REFUS to public;"));
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4, 5, 6)"));
        // the refused wallet is neither the first nor the last row, nor the current one
        const int refused = IdAt(w, 2);
        const int last = IdAt(w, 4);
        w.Type(refused, PayeColumn, QStringLiteral("666"));
        w.Type(IdAt(w, 0), PayeColumn, QStringLiteral("1"));
        w.Type(last, PayeColumn, QStringLiteral("2"));
        // After the last wallet was typed, the current record is the fifth, the last one.
        QCOMPARE(w.Data().RecNo(), 5);
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QCOMPARE(w.Shown.size(), 1);
        QVERIFY(w.Shown1().contains(QStringLiteral("E_REFUS")));
        // After the refusal, the data set and the grid both move to the refused wallet; RecNo
        // counts from 1, rows from 0.
        QCOMPARE(w.Data().RecNo() - 1, w.RowOf(refused));
        QCOMPARE(w.Window->DBGrid1->currentIndex().row(), w.RowOf(refused));
        // Nothing was written: all three corrections remain marked and pending.
        QCOMPARE(Status(w), QStringLiteral("5 porte-monnaie chargés — 3 modifiés, non validés — rien n'a été enregistré : 1 refusé(s)"));
        QCOMPARE(MarkedCells(w).size(), 3);
    }

    void undoingOneWalletWritesOnlyTheOthers()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QMap<int, QString> before = AllRows(*db);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4, 5)"));
        w.Type(2, PayeColumn, QStringLiteral("21"));
        w.Type(3, PayeColumn, QStringLiteral("31"));
        w.Type(3, SoldeColumn, QStringLiteral("-32"));
        w.Type(4, ConsoColumn, QStringLiteral("41"));
        // Wallet 5's deletion is confirmed here.
        DeleteWallet(w, 5);
        // undone through the menu's entry, then by the key
        MakeCurrent(w, 3, PayeColumn);
        w.Window->ActionRevert->trigger();
        UndoWallet(w, 4);
        // Only wallet 2's correction and wallet 5's deletion remain after the two undos.
        QCOMPARE(w.Data().ChangeCount(), 2);
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // Shown was never cleared, so its single message is the deletion question from
        // Ctrl+Delete; Valider added none.
        QVERIFY2(w.Shown.size() == 1 && w.Shown1() == QStringLiteral("Supprimer l'enregistrement ?"), qPrintable(w.Shown.join(u'\n')));

        // Wallets 3 and 4 must read exactly as before, since their corrections were undone and
        // never written.
        QMap<int, QString> expected = before;
        QStringList wallet2 = expected[2].split(u'|');
        wallet2[1] = QStringLiteral("21,00");
        expected[2] = wallet2.join(u'|');
        expected.remove(5);
        QCOMPARE(AllRows(*db), expected);
    }

    void aConflictIsSettledWalletByWallet_data()
    {
        QTest::addColumn<bool>("operatorDeletes");
        QTest::addColumn<QString>("colleague");
        QTest::addColumn<QString>("button");
        // wallet 3's amounts after the next Valider ("" for a wallet gone), and whether the grid
        // still shows it, with a correction pending
        QTest::addColumn<QString>("paye");
        QTest::addColumn<QString>("conso");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("pending");
        // what the status line says after the first Valider, when it must say something
        QTest::addColumn<QString>("status");

        // The colleague's change sets both amounts of wallet 3, so PAYE conflicts with the
        // operator's 12,50, and CONSOMME changes alongside it.
        const QString changes = QStringLiteral("update PORTE_MONNAIE set PAYE = 42, CONSOMME = 7.5 where ID = 3");
        // Keep writes 12,50 over the colleague's 7,50; Take adopts 42,00; Drop follows the
        // colleague's deletion. For the operator's own deletion, Keep still deletes and Take gives
        // it up for the colleague's values.
        QTest::newRow("kept") << false << changes << "Keep" << "12,50" << "7,50" << true << true << "";
        QTest::newRow("taken") << false << changes << "Take" << "42,00" << "7,50" << true << false << "";
        QTest::newRow("deleted meanwhile") << false << "delete from PORTE_MONNAIE where ID = 3" << "Drop" << "" << "" << false << false << "";
        QTest::newRow("my deletion kept") << true << changes << "Keep" << "" << "" << false << true << "";
        QTest::newRow("my deletion given up") << true << changes << "Take" << "42,00" << "7,50" << true << false << "";
        // another amount than the corrected one changed meanwhile: no conflict, both are kept
        QTest::newRow("no conflict") << false << "update PORTE_MONNAIE set CONSOMME = 7.5 where ID = 3" << "" << "12,50" << "7,50" << true << false << "";
        // the database already holds what the operator typed: written, not a conflict
        const QString written = QStringLiteral("1 correction était déjà enregistrée (la base contient les valeurs saisies)");
        QTest::newRow("found as typed") << false << "update PORTE_MONNAIE set PAYE = 12.5, CONSOMME = 7.5 where ID = 3" << ""
                                        << "12,50" << "7,50" << true << false << written;
        QTest::newRow("my deletion found done") << true << "delete from PORTE_MONNAIE where ID = 3" << "" << "" << "" << false << false
                                                << written;
    }
    void aConflictIsSettledWalletByWallet()
    {
        QFETCH(bool, operatorDeletes);
        QFETCH(QString, colleague);
        QFETCH(QString, button);
        QFETCH(QString, paye);
        QFETCH(QString, conso);
        QFETCH(bool, shown);
        QFETCH(bool, pending);
        QFETCH(QString, status);

        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4)"));
        const QString solde3 = CellText(w, 3, SoldeColumn);
        const QString nom3 = w.Data().DisplayTextAt(w.RowOf(3), w.Data().FieldByName(QStringLiteral("NOM")).Index());
        if (operatorDeletes)
            DeleteWallet(w, 3);
        else
            w.Type(3, PayeColumn, QStringLiteral("12,50"));
        // The snapshot comes from the database after the operator's action, which the database
        // cannot see yet, and before the colleague's change.
        QMap<int, QString> before = AllRows(*db);
        db->Execute(colleague);

        int dialogs = 0;
        // Rows without a button expect no dialog, so no handler is registered.
        if (!button.isEmpty()) {
            WhenModal<TConflictDialog>([&](TConflictDialog* dialog) {
                ++dialogs;
                QVERIFY2(dialog->Explanation->text().contains(nom3), qPrintable(dialog->Explanation->text()));
                if (!colleague.startsWith(QStringLiteral("delete"))) {
                    // what is in the database now, beside what was loaded
                    QCOMPARE(dialog->Cell(1, 1)->text(), QStringLiteral("42,00"));
                    QCOMPARE(dialog->Cell(2, 1)->text(), QStringLiteral("7,50"));
                    // the correction is a deletion, said as such
                    QCOMPARE(dialog->Cell(1, 2)->text(), operatorDeletes ? QStringLiteral("supprimé") : QStringLiteral("12,50"));
                    if (operatorDeletes)
                        QCOMPARE(dialog->Cell(2, 2)->text(), QStringLiteral("supprimé"));
                    QCOMPARE(dialog->Cell(1, 2)->font().bold(), true);
                    QCOMPARE(dialog->Explanation->text().contains(QStringLiteral("Votre correction est sa suppression")), operatorDeletes);
                    QCOMPARE(dialog->Explanation->text().contains(QStringLiteral("Vos corrections sont en gras")), !operatorDeletes);
                }
                // The button named in the row is the one clicked; a button that does not exist
                // fails through QVERIFY.
                QPushButton* choice = button == QStringLiteral("Keep") ? dialog->KeepButton
                    : button == QStringLiteral("Take")                  ? dialog->TakeButton
                                                                        : dialog->DropButton;
                QVERIFY(choice);
                QTest::mouseClick(choice, Qt::LeftButton);
            });
        }
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // The first Valider is refused and writes nothing. The grid must already show the outcome
        // of the choice, and the second Valider writes it.
        if (!button.isEmpty()) {
            QTRY_COMPARE(dialogs, 1);
            QCOMPARE(w.Shown.size(), 1);
            QVERIFY2(w.Shown1().startsWith(QStringLiteral("Aucune modification n'a été enregistrée.")), qPrintable(w.Shown1()));
            QVERIFY(w.Shown1().contains(nom3));
            QVERIFY(w.Shown1().contains(QStringLiteral("vont vous être présentés un par un")));
            QCOMPARE(w.RowOf(3) >= 0, shown);
            QCOMPARE(w.Data().ChangeCount(), pending ? 1 : 0);
            QVERIFY2(Status(w).contains(QStringLiteral("cliquez sur « Valider » pour enregistrer")), qPrintable(Status(w)));
            if (shown) {
                // the grid shows what will be written: the operator's amount over the colleague's
                QCOMPARE(CellText(w, 3, PayeColumn), paye);
                QCOMPARE(CellText(w, 3, ConsoColumn), conso);
                QCOMPARE(MarkedCells(w), pending ? QStringList{QStringLiteral("3:Payé")} : QStringList());
            }
            w.Shown.clear();
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        }
        // Whether one Valider or two were needed, the one that wrote shows no message.
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(w.RowOf(3) >= 0, shown);
        if (!status.isEmpty())
            QVERIFY2(Status(w).contains(status), qPrintable(Status(w)));
        QCOMPARE(w.Data().ChangeCount(), 0);
        const QMap<int, QString> after = AllRows(*db);
        if (paye.isEmpty()) {
            QVERIFY(!after.contains(3));
        } else {
            QVERIFY(after.contains(3));
            // The earlier balance is never touched; AllRows writes a null as "<null>".
            QCOMPARE(after[3].section(u'|', 0, 0), solde3.isEmpty() ? QStringLiteral("<null>") : solde3);
            QCOMPARE(after[3].section(u'|', 1, 1), paye);
            QCOMPARE(after[3].section(u'|', 2, 2), conso);
            // Every section after CONSOMME must be unchanged as well.
            QCOMPARE(after[3].section(u'|', 3), before.value(3).section(u'|', 3));
        }
        // nothing else moved
        before.remove(3);
        QMap<int, QString> others = after;
        others.remove(3);
        QCOMPARE(others, before);
    }

    void conflictsAmongSeveralAreCommittedWithTheOthersInOneTransaction()
    {
        TTestPrefix prefix; // a journal of this test alone
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4, 5, 6)"));
        const QString nom3 = w.Data().DisplayTextAt(w.RowOf(3), w.Data().FieldByName(QStringLiteral("NOM")).Index());
        const QString nom4 = w.Data().DisplayTextAt(w.RowOf(4), w.Data().FieldByName(QStringLiteral("NOM")).Index());
        w.Type(2, PayeColumn, QStringLiteral("20"));
        w.Type(3, PayeColumn, QStringLiteral("30"));
        w.Type(4, PayeColumn, QStringLiteral("40"));
        DeleteWallet(w, 5);
        // The snapshot comes before the colleague's changes, so rows outside the selection can be
        // checked against it at the end.
        const QMap<int, QString> loaded = AllRows(*db);
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = 33, CONSOMME = 3.3 where ID = 3;"
                                   "delete from PORTE_MONNAIE where ID = 4"));
        const QMap<int, QString> meanwhile = AllRows(*db);

        // the two in one list: the wallet changed meanwhile keeps its correction, the one
        // deleted drops it
        QStringList seen;
        WhenModal<TConflictListDialog>([&seen](TConflictListDialog* d) {
            for (int r = 0; r < d->Table->rowCount(); ++r) {
                seen.append(d->Table->item(r, 0)->text());
                // Each row's choice comes from its own text: a wallet deleted meanwhile is
                // dropped, and any other keeps the operator's value.
                d->SetChoice(r, seen.last().contains(QStringLiteral("supprimé")) ? TConflictDialog::DropDeleted : TConflictDialog::KeepMine);
            }
            QTest::mouseClick(d->ApplyButton, Qt::LeftButton);
        });
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // Only wallets 3 and 4 are in conflict; 2 and 5 wait without a dialog.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.filter(QStringLiteral("supprimé par un autre utilisateur")).size(), 1);
        QVERIFY2(seen.filter(QStringLiteral("supprimé")).first().contains(nom4), qPrintable(seen.join(u'\n')));
        QVERIFY2(!seen.filter(nom3).isEmpty(), qPrintable(seen.join(u'\n')));
        QVERIFY2(w.Shown.size() == 1, qPrintable(w.Shown.join(u'\n')));
        QVERIFY2(w.Shown1().contains(QStringLiteral("2 porte-monnaie ont été refusés")), qPrintable(w.Shown1()));
        // nothing written yet: the other wallets wait for the next Valider with the kept one
        QCOMPARE(AllRows(*db), meanwhile);
        // Wallets 2 and 3 modified and 5 deleted are pending; 4 was dropped and has left the grid.
        QCOMPARE(w.Data().ChangeCount(), 3);
        QCOMPARE(w.RowOf(4), -1);
        QCOMPARE(Status(w), QStringLiteral("3 porte-monnaie chargés — 2 modifiés, 1 supprimé, non validés — conflits : 1 correction(s) "
                                           "gardée(s), 1 abandonnée(s) ; cliquez sur « Valider » pour enregistrer"));

        w.Shown.clear();
        {
            TSqlTrace trace;
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            // The kept conflict and the other wallets are written in one transaction, with no
            // rollback.
            QCOMPARE(trace.Count(QStringLiteral("start transaction (read committed, wait")), 1);
            QCOMPARE(trace.Count(QStringLiteral("commit in")), 1);
            QCOMPARE(trace.Count(QStringLiteral("rollback")), 0);
        }
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(w.Data().ChangeCount(), 0);
        const QMap<int, QString> after = AllRows(*db);
        QCOMPARE(DatabaseAmount(after[2], 1), QStringLiteral("20,00"));
        QCOMPARE(DatabaseAmount(after[3], 1), QStringLiteral("30,00"));
        // Wallet 3 has the operator's PAYE and the colleague's CONSOMME.
        QCOMPARE(DatabaseAmount(after[3], 2), QStringLiteral("3,30"));
        QVERIFY(!after.contains(4));
        QVERIFY(!after.contains(5));
        // the two updated rows are versions of one and the same transaction
        QCOMPARE(db->Scalar(QStringLiteral("select count(distinct RDB$RECORD_VERSION) from PORTE_MONNAIE where ID in (2, 3)")).toInt(), 1);
        // Apart from the selection, every row is as loaded, and wallet 6, which had no correction,
        // is untouched.
        QMap<int, QString> others = after, expected = loaded;
        for (int id : {2, 3, 4, 5, 6}) {
            others.remove(id);
            expected.remove(id);
        }
        QCOMPARE(others, expected);
        QCOMPARE(after[6], loaded[6]);

        // the journal: the wallets written and nothing else, wallet 3 from the colleague's values
        const QString folder = TJournal(w.Window->JournalFolder()).LocalFolder();
        const QStringList files = Files(folder);
        QCOMPARE(files.size(), 1);
        QString error;
        const auto journal = ParseCsv(ReadAll(folder + u'/' + files.first()), &error);
        QVERIFY2(journal, qPrintable(error));
        // A title line plus one line each for wallets 2, 3 and 5; dropped wallet 4 has no line.
        QCOMPARE(journal->size(), 4);
        QMap<int, QStringList> lines;
        for (qsizetype i = 1; i < journal->size(); ++i)
            lines.insert(journal->at(i).at(JournalColumn(QStringLiteral("ID porte-monnaie"))).toInt(), journal->at(i));
        QCOMPARE(lines.keys(), (QList<int>{2, 3, 5}));
        const int op = JournalColumn(QStringLiteral("Opération"));
        const int payeBefore = JournalColumn(QStringLiteral("Payé avant"));
        const int consoBefore = JournalColumn(QStringLiteral("Consommé avant"));
        QCOMPARE(lines[3][op], QStringLiteral("modification"));
        // The "before" of wallet 3 is the colleague's 33,00, not the value loaded, and the column
        // after each "avant" holds its "après".
        QCOMPARE(lines[3][payeBefore], QStringLiteral("33,00"));
        QCOMPARE(lines[3][payeBefore + 1], QStringLiteral("30,00"));
        QCOMPARE(lines[3][consoBefore], QStringLiteral("3,30"));
        QCOMPARE(lines[3][consoBefore + 1], QStringLiteral("3,30"));
        QCOMPARE(lines[5][op], QStringLiteral("suppression"));
    }

    void totalsAreTheDatabasesSums_data()
    {
        // steps: "edit ID COLUMN TEXT", "clear ID COLUMN", "delete ID", "undo ID", "undo all"
        QTest::addColumn<QStringList>("steps");
        // The columns are given by grid index; 9999999999999,99 is typed as the largest amount the
        // tests use, in both signs.
        QTest::newRow("negative amounts") << QStringList{"edit 2 3 -12,34", "edit 3 5 -0,01", "edit 4 4 -250", "edit 5 3 -0,99"};
        QTest::newRow("extremes") << QStringList{"edit 2 3 9999999999999,99", "edit 3 3 9999999999999,99", "edit 4 3 9999999999999,99",
                                                 "edit 2 4 9999999999999,99", "edit 3 4 9999999999999,99", "edit 5 4 9999999999999,99",
                                                 "edit 2 5 -9999999999999,99", "edit 3 5 -9999999999999,99", "edit 6 5 -9999999999999,99"};
        QTest::newRow("opposite extremes") << QStringList{"edit 2 3 9999999999999,99", "edit 3 3 -9999999999999,99",
                                                          "edit 4 5 9999999999999,99", "edit 5 5 -9999999999999,99"};
        QTest::newRow("nulls") << QStringList{"clear 2 4", "clear 3 3", "clear 4 5", "clear 5 3", "clear 5 4", "clear 5 5"};
        QTest::newRow("a null given a value") << QStringList{"clear 2 4", "edit 2 4 17,05"};
        QTest::newRow("undo and delete") << QStringList{"edit 2 4 100", "edit 3 4 200", "undo 2", "delete 4", "edit 5 3 9999999999999,99",
                                                        "delete 5", "clear 6 5"};
        QTest::newRow("extremes undone") << QStringList{"edit 2 3 9999999999999,99", "edit 3 3 9999999999999,99", "undo 3", "delete 6"};
        QTest::newRow("everything undone") << QStringList{"edit 2 3 -9999999999999,99", "clear 3 4", "delete 4", "undo all", "edit 5 5 1,01"};
    }
    void totalsAreTheDatabasesSums()
    {
        QFETCH(QStringList, steps);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // a null in every amount column among the loaded wallets
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = null where ID = 6;"
                                   "update PORTE_MONNAIE set SOLDE_ANTERIEUR = null, CONSOMME = null where ID = 7"));
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4, 5, 6, 7)"));
        QList<int> ids;
        for (int r = 0; r < w.Data().RecordCount(); ++r)
            ids.append(IdAt(w, r));
        QCOMPARE(ids.size(), 6);
        CompareTotals(w, DatabaseSums(*db, ids));
        // CompareTotals is a helper whose failures return from it alone, so the test stops here on
        // its own.
        if (QTest::currentTestFailed())
            return;

        for (const QString& step : steps) {
            const QStringList words = step.split(u' ');
            if (words[0] == QStringLiteral("edit"))
                w.Type(words[1].toInt(), words[2].toInt(), words[3]);
            else if (words[0] == QStringLiteral("clear"))
                ClearCell(w, words[1].toInt(), words[2].toInt());
            else if (words[0] == QStringLiteral("delete"))
                DeleteWallet(w, words[1].toInt());
            else if (words == QStringList{QStringLiteral("undo"), QStringLiteral("all")})
                w.Window->ActionRevertAll->trigger();
            else if (words[0] == QStringLiteral("undo"))
                UndoWallet(w, words[1].toInt());
            else
                QFAIL(qPrintable(step));
            if (QTest::currentTestFailed())
                return;
        }
        // No message about an amount may have been shown, for example one refusing an extreme
        // value.
        QVERIFY2(w.Shown.filter(QStringLiteral("montant")).isEmpty(), qPrintable(w.Shown.join(u'\n')));
        // The label before Valider must equal both the database's sums after the commit and the
        // label after it.
        const QString shownBefore = w.Window->TotalsLabel->text();
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(w.Data().ChangeCount(), 0);
        // the database now holds what the grid showed before Valider
        CompareTotals(w, DatabaseSums(*db, ids));
        QCOMPARE(w.Window->TotalsLabel->text(), shownBefore);
    }

    void exportedFileIsTheGrid()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const int individual = db->Scalar(QStringLiteral("select INDIVIDU from PORTE_MONNAIE where ID = 3")).toInt();
        {
            auto dba = db->ConnectAsDba();
            TTransaction t(*dba);
            // The name holds a ';' and quotes, so the export has to quote the field and double its
            // quotes; the first name carries accents for the UTF-8 check.
            TStatement s(t, QStringLiteral("update INDIVIDU set NOM = ?, PRENOM = ? where ID = ?"));
            s.SetParam(0, QStringLiteral("D'ARCY; \"Jo\""));
            s.SetParam(1, QStringLiteral("Éloïse"));
            s.SetParam(2, individual);
            s.Execute();
            t.Commit();
        }
        // A negative balance with one decimal, a null PAYE and a small negative CONSOMME, to see
        // how each is written.
        db->Execute(QStringLiteral("update PORTE_MONNAIE set SOLDE_ANTERIEUR = -1234.5, PAYE = null where ID = 4;"
                                   "update PORTE_MONNAIE set CONSOMME = -0.07 where ID = 5"));
        QTemporaryDir dir;
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4, 5, 6, 7, 8)"));
        // At least six: not every one of the seven keys has to exist.
        QVERIFY(w.Data().RecordCount() >= 6);
        QCOMPARE(CellText(w, 3, 0), QStringLiteral("D'ARCY; \"Jo\""));

        const QString file = dir.filePath(QStringLiteral("porte-monnaie.csv"));
        Dialogs::Scripted().FileName = file;
        w.Shown.clear();
        MakeCurrent(w, 2);
        // Ctrl+E exports to the scripted file name; the only message is the save dialog's title.
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(w.Shown, QStringList{QStringLiteral("Exporter les porte-monnaie")});
        QString error;
        const QByteArray bytes = ReadAll(file);
        auto table = ParseCsv(bytes, &error);
        QVERIFY2(table, qPrintable(error));
        // The file must be the grid itself, titles and texts, cell for cell.
        QCOMPARE(*table, GridTable(w));
        QCOMPARE(table->at(w.RowOf(3) + 1).at(1), QStringLiteral("Éloïse"));
        QCOMPARE(table->at(w.RowOf(4) + 1).at(SoldeColumn), QStringLiteral("-1234,50"));
        QCOMPARE(table->at(w.RowOf(5) + 1).at(ConsoColumn), QStringLiteral("-0,07"));
        // a null is an empty field, not an empty quoted text
        QVERIFY(bytes.contains(";-1234,50;;"));
        QCOMPARE(Status(w), QStringLiteral("%1 porte-monnaie chargés — %1 porte-monnaie exportés dans %2")
                                .arg(w.Data().RecordCount())
                                .arg(QDir::toNativeSeparators(file)));

        // with corrections pending: the values as shown, and the status says so
        w.Type(2, PayeColumn, QStringLiteral("-0,5"));
        ClearCell(w, 5, ConsoColumn);
        DeleteWallet(w, 6);
        // a cell still being typed is taken as well
        MakeCurrent(w, 7, SoldeColumn);
        QTest::keyClicks(w.Window->DBGrid1, QStringLiteral("7"));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral(",77"));
        // Exporting while the editor is open commits the text being typed first, so the grid and
        // the file both show 7,77.
        w.Window->ActionExport->trigger();
        QCOMPARE(CellText(w, 7, SoldeColumn), QStringLiteral("7,77"));
        table = ParseCsv(ReadAll(file), &error);
        QVERIFY2(table, qPrintable(error));
        QCOMPARE(*table, GridTable(w));
        // Deleted wallet 6 is not in RecordCount, and it is not in the file either.
        QCOMPARE(table->size(), w.Data().RecordCount() + 1);
        QCOMPARE(table->at(w.RowOf(2) + 1).at(PayeColumn), QStringLiteral("-0,50"));
        QCOMPARE(table->at(w.RowOf(5) + 1).at(ConsoColumn), QString());
        QCOMPARE(Status(w), QStringLiteral("%1 porte-monnaie chargés — 3 modifiés, 1 supprimé, non validés — %1 porte-monnaie exportés dans "
                                           "%2 (avec les corrections non validées)")
                                .arg(w.Data().RecordCount())
                                .arg(QDir::toNativeSeparators(file)));
        // nothing of it reached the database
        QVERIFY(Cell(*db, 2, "PAYE") != QStringLiteral("-0,50"));
        // No temporary file is left beside the export.
        QCOMPARE(Files(dir.path()), QStringList{QStringLiteral("porte-monnaie.csv")});
    }

    void anExportThatCannotBeWrittenLeavesNoFile_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("a folder that does not exist") << "missing";
        QTest::newRow("under a regular file") << "file";
        QTest::newRow("a disk that fills up") << "full";
    }
    void anExportThatCannotBeWrittenLeavesNoFile()
    {
        QFETCH(QString, place);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        QTemporaryDir dir;
        QString folder = dir.path();
        QString file;
        QByteArray previous;
        if (place == QStringLiteral("missing")) {
            // A path in a folder that was never created.
            file = dir.filePath(QStringLiteral("absent/porte-monnaie.csv"));
        } else if (place == QStringLiteral("file")) {
            // a path under a regular file: refused to root as well
            QFile plain(dir.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write("x");
            plain.close();
            file = dir.filePath(QStringLiteral("plain/porte-monnaie.csv"));
        } else {
            file = dir.filePath(QStringLiteral("porte-monnaie.csv"));
            // In the full-disk case an earlier export already exists and must survive unchanged.
            previous = "\xEF\xBB\xBFun export d'avant\r\n";
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(previous);
            old.close();
            // Every write fails with ENOSPC, as on a full disk. The hook is removed right after
            // the export, and again in cleanup if the test stops early.
            LocalFiles::SetWriteFunction([](int, const void*, unsigned long) -> long {
                errno = ENOSPC;
                return -1;
            });
        }
        const QStringList filesBefore = Files(folder);

        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3)"));
        const QString status = Status(w);
        Dialogs::Scripted().FileName = file;
        w.Shown.clear();
        w.Window->ActionExport->trigger();
        LocalFiles::SetWriteFunction(nullptr);
        // Two messages: the save dialog's title, then the error, which says no file was saved
        // under that name.
        QCOMPARE(w.Shown.size(), 2);
        QCOMPARE(w.Shown[0], QStringLiteral("Exporter les porte-monnaie"));
        QVERIFY2(w.Shown[1].startsWith(QStringLiteral("Impossible d'écrire le fichier %1 : ").arg(file))
                     && w.Shown[1].endsWith(QStringLiteral("Aucun fichier n'a été enregistré sous ce nom.")),
                 qPrintable(w.Shown[1]));
        // The status line does not change, and the folder holds the same files as before.
        QCOMPARE(Status(w), status);
        QCOMPARE(Files(folder), filesBefore);
        if (previous.isEmpty())
            QVERIFY(!QFileInfo::exists(file));
        else
            QCOMPARE(ReadAll(file), previous);
    }

    void theJournalHoldsTheWalletsWritten()
    {
        TTestPrefix prefix;
        // an installation of the current generation, whose folder holds the journal
        QVERIFY(QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane"))));
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4, 5, 6)"));
        w.Type(2, PayeColumn, QStringLiteral("12,50"));
        w.Type(2, SoldeColumn, QStringLiteral("-9999999999999,99"));
        // An emptied CONSOMME must be journalled with an empty "after".
        ClearCell(w, 3, ConsoColumn);
        DeleteWallet(w, 4);
        w.Type(5, PayeColumn, QStringLiteral("1"));
        // Typed and undone, wallet 5 must have no journal line.
        UndoWallet(w, 5);
        // typed back to the loaded value: nothing to write for wallet 6
        const QString paye6 = CellText(w, 6, PayeColumn);
        w.Type(6, PayeColumn, QStringLiteral("1"));
        if (paye6.isEmpty())
            ClearCell(w, 6, PayeColumn);
        else
            w.Type(6, PayeColumn, paye6);

        const auto read = [&](const QString& sql) {
            auto connection = db->ConnectAsDba();
            TTransaction t(*connection);
            TStatement s(t, sql);
            s.Open();
            QMap<int, QStringList> rows;
            while (s.Fetch()) {
                QStringList values;
                // Column 0 is the key; the others, from NOM to BADGE, are formatted as the journal
                // writes them, with an empty text for null.
                for (int c = 1; c < s.ColumnCount(); ++c)
                    values.append(s.IsNull(c) ? QString() : FormatFieldValue(s.Value(c)));
                rows.insert(s.Int32(0), values);
            }
            return rows;
        };
        const QString walletSql =
            QStringLiteral("select pm.ID, i.NOM, i.PRENOM, s.DESIGNATION, ss.DESIGNATION, pm.ANNEE, pm.TRIMESTRE, "
                           "pm.SOLDE_ANTERIEUR, pm.PAYE, pm.CONSOMME, i.BADGE from PORTE_MONNAIE pm join INDIVIDU i on pm.INDIVIDU = i.ID "
                           "left join SERVICE s on pm.SERVICE = s.ID left join SOUS_SERVICE ss on pm.SOUS_SERVICE = ss.ID "
                           "where pm.ID in (2, 3, 4, 5, 6)");
        const QMap<int, QStringList> before = read(walletSql);
        const QDateTime clicked = QDateTime::currentDateTime();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // The one message is the deletion question from Ctrl+Delete; Valider added none.
        QCOMPARE(w.Shown, QStringList{QStringLiteral("Supprimer l'enregistrement ?")});
        const QMap<int, QStringList> after = read(walletSql);
        QVERIFY(!after.contains(4));

        const QString folder = TJournal(w.Window->JournalFolder()).LocalFolder();
        QCOMPARE(folder, prefix.Local(QStringLiteral("C:\\Tervane\\Journal")));
        const QStringList files = Files(folder);
        QCOMPARE(files.size(), 1);
        const QByteArray bytes = ReadAll(folder + u'/' + files.first());
        // The password is searched for only on a server database.
        if (db->IsServer())
            QVERIFY(!bytes.contains(db->ClientPassword().toUtf8()));
        QString error;
        const auto journal = ParseCsv(bytes, &error);
        QVERIFY2(journal, qPrintable(error));
        QCOMPARE(journal->first(), TJournal::Titles());
        QCOMPARE(journal->size(), 4);
        QSet<int> written;
        for (qsizetype i = 1; i < journal->size(); ++i) {
            const QStringList& line = journal->at(i);
            QCOMPARE(line.size(), TJournal::Titles().size());
            const int id = line[JournalColumn(QStringLiteral("ID porte-monnaie"))].toInt();
            written.insert(id);
            // The first two fields are date and time. One second of slack covers the seconds lost
            // by truncation.
            const QDateTime when = QDateTime::fromString(line[0] + u' ' + line[1], QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            QVERIFY2(when.isValid() && when >= clicked.addSecs(-1) && when <= QDateTime::currentDateTime(), qPrintable(line[0] + u' ' + line[1]));
            QCOMPARE(line[JournalColumn(QStringLiteral("Utilisateur du poste"))], TJournal::WorkstationUser());
            QCOMPARE(line[JournalColumn(QStringLiteral("Compte de la base"))], QStringLiteral("client"));
            // the database as the window reaches it (through the relay of a run with a delayed link)
            QCOMPARE(line[JournalColumn(QStringLiteral("Base de données"))], w.Module->Database->ParamValue(QStringLiteral("Database")));
            // who and which wallet, as the database names them
            const QStringList& was = before[id];
            // The six fields from NOM through the trimester, then the badge, must match what the
            // database holds.
            QCOMPARE(line.mid(JournalColumn(QStringLiteral("NOM")), 6), was.mid(0, 6));
            QCOMPARE(line[JournalColumn(QStringLiteral("Badge"))], was[9]);
            const bool deleted = !after.contains(id);
            QCOMPARE(line[JournalColumn(QStringLiteral("Opération"))], deleted ? QStringLiteral("suppression") : QStringLiteral("modification"));
            const int first = JournalColumn(QStringLiteral("Solde antérieur avant"));
            // For each amount, "avant" and "après" follow each other: the before value from the
            // read before Valider, and the after value from the read after it, left empty for a
            // deletion.
            for (int a = 0; a < 3; ++a) {
                QCOMPARE(line[first + 2 * a], was[6 + a]);
                QCOMPARE(line[first + 2 * a + 1], deleted ? QString() : after[id][6 + a]);
            }
        }
        // Only 2, 3 and 4 were written: 5 was undone and 6 typed back.
        QCOMPARE(written, (QSet<int>{2, 3, 4}));
        QCOMPARE(after[2][6], QStringLiteral("-9999999999999,99"));
        QCOMPARE(after[3][8], QString());

        // the next commit appends its own lines only
        w.Type(5, ConsoColumn, QStringLiteral("5"));
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        const QByteArray more = ReadAll(folder + u'/' + files.first());
        QVERIFY(more.startsWith(bytes));
        // The byte-order mark is put back in front so ParseCsv accepts the appended part alone.
        // One line means no second title line and nothing rewritten.
        const auto appended = ParseCsv(QByteArray("\xEF\xBB\xBF") + more.mid(bytes.size()), &error);
        QVERIFY2(appended, qPrintable(error));
        QCOMPARE(appended->size(), 1);
        QCOMPARE(appended->first()[JournalColumn(QStringLiteral("ID porte-monnaie"))], QStringLiteral("5"));
        QCOMPARE(appended->first()[JournalColumn(QStringLiteral("Consommé après"))], QStringLiteral("5,00"));
    }

    void aJournalThatCannotBeWrittenLeavesTheCommit()
    {
        TTestPrefix prefix;
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // a regular file where the folder should be stops root as well
        const QString blocked = prefix.Local(QStringLiteral("C:\\Tervane\\Journal"));
        // Only the parent folders are created, so a plain file can take the place of the journal
        // folder.
        QVERIFY(QDir().mkpath(QFileInfo(blocked).absolutePath()));
        {
            QFile blocker(blocked);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("occupé");
        }
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3)"));
        w.Type(2, PayeColumn, QStringLiteral("77"));
        DeleteWallet(w, 3);
        w.Shown.clear();
        const QTime before = QTime::currentTime();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // The commit stands even though the journal cannot be written: the data are in the
        // database and nothing is pending.
        QCOMPARE(Cell(*db, 2, "PAYE"), QStringLiteral("77,00"));
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID = 3")).toInt(), 0);
        QCOMPARE(w.Data().ChangeCount(), 0);
        QCOMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().startsWith(QStringLiteral("Les corrections SONT enregistrées dans la base de données, mais le journal des "
                                                      "corrections n'a pas pu être écrit :\nImpossible d'écrire le journal %1/journal-")
                                           .arg(blocked)),
                 qPrintable(w.Shown1()));
        // One wallet is left loaded after the deletion, hence the singular "chargé".
        QVERIFY2(SavedBetween(Status(w), before, QStringLiteral("1 porte-monnaie chargé — enregistré à %1 : 1 modifié, 1 supprimé")),
                 qPrintable(Status(w)));
        // The blocking file keeps its content; the journal never wrote into it.
        QCOMPARE(ReadAll(blocked), QByteArray("occupé"));
    }
};

TERVANE_TEST_MAIN(TestWalletCorrections)
#include "tst_wallet_corrections.moc"
