/*
 * Exercises TFormSearchIndivGrid, the individual search dialog, and the SearchIndividual routine
 * that runs it modally, against the fixture's eight individuals. Tests show the dialog directly
 * through Show and act on it as the operator would: they type in the badge and surname fields,
 * choose entries in four filter combo boxes, click grid titles and rows, and press Enter, Escape,
 * Delete and F5. Results are read back from the dialog's list (IndividuList), whose current row,
 * filter, index name and visible IDs follow those actions. initTestCase builds and shares the
 * database once, init shares it again and empties FShown before each test, and cleanup rejects a
 * leftover override cursor.
 */
#include "common/Globals.h"
#include "testsupport/SharedConnection.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "testsupport/IndividualsFixture.h"
#include "data/QRVClientDataSet.h"
#include "filters/QRVComboBox.h"
#include "platform/widgets/DBGrid.h"
#include "platform/dataset/DataSource.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Hourglass.h"
#include "selection/SearchIndivGridUnit.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace {

using IndividualsFixture::CurrentId;
using IndividualsFixture::VisibleIds;

// IDs in the order the individuals statement returns them, sorted by nom and prenom in the
// database; ÉMERY (2) comes last here.
const QList<int> QueryOrder = {4, 6, 5, 3, 8, 1, 7, 2};
// The same rows under the list's NOM index, which places ÉMERY (2) right after EMERY (5) instead
// of at the end.
const QList<int> NomAscending = {4, 6, 5, 2, 3, 8, 1, 7};
// Exactly NomAscending reversed.
const QList<int> NomDescending = {7, 1, 8, 3, 2, 5, 6, 4};

/// Types `keys` into `edit`: '<' is Backspace, '#' empties the field.
void Type(QLineEdit* edit, const QString& keys)
{
    // Any other character is sent as key text with Qt::Key_unknown, so accented letters and the
    // apostrophe arrive as typed text.
    for (const QChar c : keys) {
        if (c == u'<')
            QTest::keyClick(edit, Qt::Key_Backspace);
        else if (c == u'#') {
            // Ctrl+A selects the whole field, so the single Backspace empties it.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

/// Moves the combo box down with the keyboard until it shows `text`, as the operator does.
void Choose(QComboBox* combo, const QString& text)
{
    // Moves with Up and Down one entry at a time, so every entry between the current one and the
    // target is selected on the way.
    const int target = combo->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    while (combo->currentIndex() < target)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > target)
        QTest::keyClick(combo, Qt::Key_Up);
}

void ClickTitle(TDBGrid* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    // Clicks the middle of the header section, so the click lands on that column's title whatever
    // its width.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
}

QPoint RowPoint(TDBGrid* grid, int row)
{
    // Column 1 is the Nom column (see opens), so the point lies inside the row's surname cell.
    return grid->visualRect(grid->model()->index(row, 1)).center();
}

bool AnySearchDialogLeft()
{
    // topLevelWidgets also lists hidden windows, so true means a search dialog object still
    // exists, not merely that one is visible.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TFormSearchIndivGrid*>(w))
            return true;
    return false;
}

} // namespace

// Lets TIndivInfo be a column type in search_data.
Q_DECLARE_METATYPE(TIndivInfo)

class TestSearchIndiv : public QObject {
    Q_OBJECT

    std::unique_ptr<TSharedConnection> FShared;
    // Texts shown through Dialogs::Scripted; tests compare it with the messages that each action
    // must produce.
    QStringList FShown;

    // With a null dataSet the dialog opens its own individuals list with IndividuSQL; otherwise it
    // works on the caller's data set (see titleClickError).
    std::unique_ptr<TFormSearchIndivGrid> Show(TQRVClientDataSet* dataSet = nullptr)
    {
        auto dialog = std::make_unique<TFormSearchIndivGrid>(dataSet);
        dialog->show();
        return dialog;
    }

private slots:
    void initTestCase()
    {
        std::unique_ptr<TTestDatabase> db;
        TERVANE_CREATE_DATABASE(db, TTestDatabase::TContent::Empty);
        IndividualsFixture::Fill(*db);
        FShared = std::make_unique<TSharedConnection>(std::move(db));
        Dialogs::Scripted().Shown = &FShown;
    }

    void init()
    {
        FShared->Share();
        FShown.clear();
    }

    void cleanup()
    {
        // Validation can leave the hourglass set, so the tests that validate restore it themselves
        // before this check.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cleanupTestCase()
    {
        Dialogs::Scripted().Shown = nullptr;
        FShared.reset();
    }

    void opens()
    {
        auto dialog = Show();
        // With no filter and no index, the rows keep the statement's order.
        QCOMPARE(VisibleIds(*dialog->IndividuList()), QueryOrder);
        QCOMPARE(dialog->IndividuList()->GetText(), TFormSearchIndivGrid::IndividuSQL());
        QVERIFY(!dialog->IndividuList()->Filtered());
        QCOMPARE(dialog->IndividuList()->Filter(), QString());
        QCOMPARE(dialog->FilterText(), QString());
        const auto items = [](const QComboBox* combo) {
            QStringList texts;
            for (int i = 0; i < combo->count(); ++i)
                texts.append(combo->itemText(i));
            return texts;
        };
        QCOMPARE(items(dialog->divisionCombo), (QStringList{" ", "Aucun", "5ème B", "6ème A"}));
        // The blank entry and "Aucun" both carry an empty ID; the divisions follow in designation
        // order with their own IDs.
        QCOMPARE(dialog->divisionCombo->ItemsIDs(), (QStringList{"", "", "2", "1"}));
        QCOMPARE(items(dialog->regimeCombo), (QStringList{" ", "Aucun", "Demi-pensionnaire", "Externe"}));
        QCOMPARE(items(dialog->StatutCombo), (QStringList{" ", "Aucun", "Commensal", "Elève"}));
        QCOMPARE(items(dialog->EtabCombo), (QStringList{" ", "Aucun", "Collège Jean-Jaurès", "Lycée Émile-Zola"}));
        for (QComboBox* combo : {(QComboBox*)dialog->divisionCombo, (QComboBox*)dialog->regimeCombo,
                                 (QComboBox*)dialog->StatutCombo, (QComboBox*)dialog->EtabCombo})
            QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!dialog->Ajouter->isVisible());
        QVERIFY(!dialog->Ajouter->isEnabled());
        QCOMPARE(dialog->Valider->text(), QStringLiteral("Valider"));
        // The badge field has the focus when the dialog opens, so typed digits go straight into
        // it.
        QCOMPARE(dialog->focusWidget(), dialog->BadgeTedit);
        QCOMPARE(dialog->DBGrid1->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Nom"));
        // Row 3 of the query order is ID 3, L'HÔTE.
        QCOMPARE(dialog->DBGrid1->model()->data(dialog->DBGrid1->model()->index(3, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("L'HÔTE"));
        QVERIFY(FShown.isEmpty());
    }

    // the statements stay byte for byte what the suite has always sent, and the dialog opens
    // each list with its own
    void statements_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("expected");

        QTest::newRow("divisions") << TFormSearchIndivGrid::DivisionSQL() << "DivisionList"
                                   << "select id,designation from DIVISION  order by designation";
        QTest::newRow("regimes") << TFormSearchIndivGrid::RegimeSQL() << "RegimeList"
                                 << "select id,designation from REGIME order by designation";
        QTest::newRow("establishments") << TFormSearchIndivGrid::EtablissementSQL() << "EtabList"
                                        << "select id,designation from ETABLISSEMENT order by designation";
        QTest::newRow("statuses") << TFormSearchIndivGrid::StatutSQL() << "StatutList"
                                  << "select id,designation from STATUT order by designation";
        QTest::newRow("individuals")
            << TFormSearchIndivGrid::IndividuSQL() << "IndividuList"
            << " select i.id, nom, prenom, badge, statut, regime, division, r.designation as dlregime,  d.designation as "
               "dldivision, i.etablissement, e.designation as dlEtab  from INDIVIDU i left join DIVISION d on i.division = d.id"
               "  left join REGIME r on i.regime = r.id  left join ETABLISSEMENT e on i.etablissement=e.id  order by nom, prenom";
    }

    void statements()
    {
        QFETCH(QString, statement);
        QFETCH(QString, list);
        QFETCH(QString, expected);
        QCOMPARE(statement, expected);
        auto dialog = Show();
        // Each list data set is looked up by its object name and must already be open with the
        // exact statement.
        const auto* dataSet = dialog->findChild<TQRVClientDataSet*>(list);
        QVERIFY(dataSet);
        QCOMPARE(dataSet->GetText(), expected);
        QVERIFY(dataSet->Active());
    }

    // '<' Backspace, '#' empties the field
    void typingSurname_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("order");

        // text is the field after typing, shown in upper case; current is the ID the list lands
        // on; order is the visible order under the NOM index.
        QTest::newRow("one letter") << "m" << "M" << 1 << NomAscending;
        QTest::newRow("more letters only move") << "mar" << "MAR" << 1 << NomAscending;
        QTest::newRow("lower case after upper") << "martin" << "MARTIN" << 1 << NomAscending;
        // Each time the field comes down to a single letter, the NOM sort changes direction,
        // starting with ascending: "m" sorts ascending, and going back to "M" after "mar" switches
        // to descending.
        QTest::newRow("back to one letter flips") << "mar<<" << "M" << 1 << NomDescending;
        // Emptying the field changes nothing, so the descending order from the previous switch
        // stays.
        QTest::newRow("emptied: nothing happens") << "mar<<<" << "" << 1 << NomDescending;
        // "m" sorts ascending, then the new first letter "e" switches to descending and locates
        // EMERY (5).
        QTest::newRow("new first letter flips") << "m#e" << "E" << 5 << NomDescending;
        // Three first letters switch the direction three times, ending ascending on DURAND (6).
        QTest::newRow("new first letter, twice") << "m#e#d" << "D" << 6 << NomAscending;
        // An accented first letter locates ÉMERY (2), not EMERY.
        QTest::newRow("accented letter") << "m#é" << "É" << 2 << NomDescending;
        QTest::newRow("apostrophe") << "l'h" << "L'H" << 3 << NomAscending;
        QTest::newRow("prefix") << "dur" << "DUR" << 6 << NomAscending;
        // No surname starts with X, so the list stays on MARTIN (1), where the badge search left
        // it.
        QTest::newRow("nobody: the row stays") << "x" << "X" << 1 << NomAscending;
        // "em" lands on EMERY (5), and the extra x leaves it there.
        QTest::newRow("nobody after somebody") << "emx" << "EMX" << 5 << NomAscending;
    }

    void typingSurname()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, current);
        QFETCH(QList<int>, order);
        auto dialog = Show();
        // Finding a badge first shows that typing a surname clears the badge field and its found
        // state.
        dialog->BadgeTedit->setText(QStringLiteral("10001"));
        QVERIFY(dialog->BadgeFound());
        Type(dialog->NomTedit, keys);
        QCOMPARE(dialog->NomTedit->text(), text);
        QCOMPARE(dialog->BadgeTedit->text(), QString());
        QCOMPARE(dialog->LastSearchField(), QStringLiteral("NOM"));
        QVERIFY(!dialog->BadgeFound());
        QCOMPARE(CurrentId(*dialog->IndividuList()), current);
        QCOMPARE(dialog->IndividuList()->IndexName(), QStringLiteral("NOM"));
        QCOMPARE(VisibleIds(*dialog->IndividuList()), order);
        // The grid's current row follows the list's RecNo, which counts from 1.
        QCOMPARE(dialog->DBGrid1->currentIndex().row(), dialog->IndividuList()->RecNo() - 1);
        QVERIFY(FShown.isEmpty());
    }

    void typingBadge_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("index");

        QTest::newRow("badge") << "10005" << true << 5 << "BADGE";
        QTest::newRow("another badge") << "10008" << true << 8 << "BADGE";
        // A badge with no match leaves the list on its first row, ID 4.
        QTest::newRow("no such badge") << "99999" << false << 4 << "BADGE";
        // A prefix shared by several badges is not a match; only a whole badge counts.
        QTest::newRow("a badge's prefix") << "1000" << false << 4 << "BADGE";
        // Typing 100055 and then Backspace ends on 10005, which is found.
        QTest::newRow("corrected") << "100055<" << true << 5 << "BADGE";
        // A letter after a found badge makes it not found, but the list stays on ID 5.
        QTest::newRow("letters after digits") << "10005a" << false << 5 << "BADGE";
        // Text that does not start with a digit sets no BADGE index.
        QTest::newRow("letter first: no sort") << "a" << false << 4 << "";
        QTest::newRow("blank") << " " << false << 4 << "";
    }

    void typingBadge()
    {
        QFETCH(QString, keys);
        QFETCH(bool, found);
        QFETCH(int, current);
        QFETCH(QString, index);
        auto dialog = Show();
        // The surname search runs and is emptied first, so LastSearchField reading BADGE
        // afterwards proves the badge typing changed it; clearing the index and rewinding makes
        // each row start from ID 4.
        Type(dialog->NomTedit, QStringLiteral("z"));
        Type(dialog->NomTedit, QStringLiteral("#"));
        dialog->IndividuList()->SetIndexName(QString());
        dialog->IndividuList()->First();
        Type(dialog->BadgeTedit, keys);
        QCOMPARE(dialog->NomTedit->text(), QString());
        QCOMPARE(dialog->LastSearchField(), QStringLiteral("BADGE"));
        QCOMPARE(dialog->BadgeFound(), found);
        QCOMPARE(CurrentId(*dialog->IndividuList()), current);
        QCOMPARE(dialog->IndividuList()->IndexName(), index);
        QVERIFY(FShown.isEmpty());
    }

    // what Enter does after a badge search; '>' in `then` is Enter, '@' types "d" as a surname,
    // '#' empties the badge field, '^' clicks the third row
    void validateAfterBadge_data()
    {
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("then");
        // messages counts the no-such-badge notices, and validated is the ID the dialog closes on.
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("validated"); // 0: the dialog stays open

        QTest::newRow("found") << "10005" << ">" << 0 << 5;
        // Enter after a failed badge shows the notice and keeps the dialog open.
        QTest::newRow("not found") << "99999" << ">" << 1 << 0;
        QTest::newRow("not a number") << "12a" << ">" << 1 << 0;
        // Each Enter while the badge still fails shows the notice again.
        QTest::newRow("not found, twice") << "99999" << ">>" << 2 << 0;
        // Typing a surname ends the badge search, so the next Enter validates D'ARCY (4), the
        // first surname found for "d".
        QTest::newRow("not found, then a surname") << "99999" << ">@>" << 1 << 4;
        // Emptying the badge field also lifts the block, and Enter then validates the current row,
        // ID 4.
        QTest::newRow("not found, then emptied") << "99999" << ">#>" << 1 << 4;
        // Blanks count as no badge: no notice, and Enter validates the first row.
        QTest::newRow("blanks only") << "  " << ">" << 0 << 4;
        // Clicking row 3 after a found badge moves to ID 3, and Enter validates that row.
        QTest::newRow("found, another row clicked") << "10005" << "^>" << 0 << 3;
        // A failed badge still blocks Enter after a row has been clicked.
        QTest::newRow("not found, another row clicked") << "99999" << "^>" << 1 << 0;
    }

    void validateAfterBadge()
    {
        QFETCH(QString, badge);
        QFETCH(QString, then);
        QFETCH(int, messages);
        QFETCH(int, validated);
        auto dialog = Show();
        Type(dialog->BadgeTedit, badge);
        for (const QChar c : then) {
            // Every step needs the dialog still open, so a dialog that closed too early fails
            // here.
            QVERIFY(dialog->isVisible());
            if (c == u'>')
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog.get(), Qt::Key_Return);
            else if (c == u'@')
                Type(dialog->NomTedit, QStringLiteral("d"));
            else if (c == u'#')
                Type(dialog->BadgeTedit, QStringLiteral("#"));
            else if (c == u'^') {
                // The grid takes the focus first, so the next Enter goes to it.
                dialog->DBGrid1->setFocus();
                QTest::mouseClick(dialog->DBGrid1->viewport(), Qt::LeftButton, {}, RowPoint(dialog->DBGrid1, 3));
            }
        }
        QCOMPARE(FShown.size(), messages);
        for (const QString& text : FShown)
            QCOMPARE(text, QStringLiteral("Aucun enregistrement ne correspond à ce badge"));
        // A dialog that stays open hands the focus back to the badge field.
        if (validated == 0) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->focusWidget(), dialog->BadgeTedit);
        } else {
            QVERIFY(!dialog->isVisible());
            // 1 is the accepted result.
            QCOMPARE(dialog->result(), 1);
            QCOMPARE(dialog->SelectedId(), validated);
            QCOMPARE(CurrentId(*dialog->IndividuList()), validated);
        }
        // Validation may leave the dialog's hourglass cursor set; it is removed here so that
        // cleanup finds none.
        if (dialog->HourglassShown())
            QGuiApplication::restoreOverrideCursor();
    }

    // the four boxes, chosen with the keyboard; then Delete in each chosen box
    void comboFilters_data()
    {
        QTest::addColumn<QStringList>("choices"); // box:entry
        // filter is the text set on the list, and expected lists the matching IDs in query order.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("expected");

        // Choosing "Aucun" filters on a null column instead of an ID.
        QTest::newRow("division none") << QStringList{"division:Aucun"} << "division is null" << QList<int>{6, 3};
        QTest::newRow("division") << QStringList{"division:6ème A"} << "division=1" << QList<int>{4, 1, 7};
        QTest::newRow("establishment") << QStringList{"etab:Lycée Émile-Zola"} << "etablissement=2" << QList<int>{4, 3, 7};
        QTest::newRow("establishment none") << QStringList{"etab:Aucun"} << "etablissement is null" << QList<int>{5};
        QTest::newRow("status") << QStringList{"statut:Commensal"} << "statut=2" << QList<int>{6, 3};
        QTest::newRow("regime") << QStringList{"regime:Externe"} << "regime=1" << QList<int>{3, 8, 1, 7};
        // Pieces are joined in the fixed order division, etablissement, statut, regime, whatever
        // order the boxes were chosen in.
        QTest::newRow("two, joined in the boxes' order")
            << QStringList{"etab:Lycée Émile-Zola", "division:6ème A"} << "division=1 and etablissement=2" << QList<int>{4, 7};
        QTest::newRow("status and regime") << QStringList{"regime:Externe", "statut:Commensal"} << "statut=2 and regime=1"
                                           << QList<int>{3};
        // All four boxes at once; the filter keeps only ID 5.
        QTest::newRow("four") << QStringList{"regime:Demi-pensionnaire", "statut:Elève", "etab:Aucun", "division:5ème B"}
                              << "division=2 and etablissement is null and statut=1 and regime=2" << QList<int>{5};
        // A filter that no one matches leaves both the list and the grid empty.
        QTest::newRow("nobody") << QStringList{"regime:Aucun", "division:Aucun", "statut:Elève"}
                                << "division is null and statut=1 and regime is null" << QList<int>{};
        // Choosing the blank entry again drops that box's piece; with no piece left, the filter is
        // empty and the list unfiltered.
        QTest::newRow("back to blank") << QStringList{"division:6ème A", "division: "} << "" << QueryOrder;
    }

    void comboFilters()
    {
        QFETCH(QStringList, choices);
        QFETCH(QString, filter);
        QFETCH(QList<int>, expected);
        auto dialog = Show();
        const QMap<QString, TQRVDatasetComboBox*> boxes = {{"division", dialog->divisionCombo},
                                                          {"etab", dialog->EtabCombo},
                                                          {"statut", dialog->StatutCombo},
                                                          {"regime", dialog->regimeCombo}};
        // Moving to the last row first shows that filtering brings the list back to the first
        // visible row.
        dialog->IndividuList()->Last();
        for (const QString& choice : choices) {
            const QStringList parts = choice.split(u':');
            Choose(boxes[parts[0]], parts[1]);
        }
        TQRVClientDataSet* list = dialog->IndividuList();
        QCOMPARE(dialog->FilterText(), filter);
        QCOMPARE(list->Filter(), filter);
        // Filtered is on only while the filter text is not empty.
        QCOMPARE(list->Filtered(), !filter.isEmpty());
        QCOMPARE(VisibleIds(*list), expected);
        // value(0) gives 0 for an empty list, which is the ID expected when no row is left.
        QCOMPARE(CurrentId(*list), expected.value(0));
        QCOMPARE(dialog->DBGrid1->model()->rowCount(), expected.size());

        for (const QString& choice : choices) {
            TQRVDatasetComboBox* box = boxes[choice.split(u':')[0]];
            // Delete puts each chosen box back on its blank entry, and once all of them are back
            // the filter is gone.
            QTest::keyClick(box, Qt::Key_Delete);
            QCOMPARE(box->currentIndex(), 0);
        }
        QCOMPARE(dialog->FilterText(), QString());
        QVERIFY(!list->Filtered());
        QCOMPARE(VisibleIds(*list), QueryOrder);
        QVERIFY(FShown.isEmpty());
    }

    void deleteOnlyResetsItsBox()
    {
        auto dialog = Show();
        // Division "Aucun" together with regime Externe leaves only ID 3.
        Choose(dialog->divisionCombo, QStringLiteral("Aucun"));
        Choose(dialog->regimeCombo, QStringLiteral("Externe"));
        QCOMPARE(VisibleIds(*dialog->IndividuList()), QList<int>{3});
        // the grid follows the new filter once, not through the whole list in between
        QSignalSpy resets(dialog->DBGrid1->model(), &QAbstractItemModel::modelReset);
        QTest::keyClick(dialog->divisionCombo, Qt::Key_Delete);
        QCOMPARE(resets.size(), 1);
        // Without the division piece, the Externe rows 3, 8, 1 and 7 return, and the grid sits on
        // its first row.
        QCOMPARE(dialog->DBGrid1->model()->rowCount(), 4);
        QCOMPARE(dialog->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(dialog->FilterText(), QStringLiteral("regime=1"));
        QCOMPARE(VisibleIds(*dialog->IndividuList()), (QList<int>{3, 8, 1, 7}));
        // other keys stay with the box
        QTest::keyClick(dialog->regimeCombo, Qt::Key_Backspace);
        QCOMPARE(dialog->regimeCombo->currentText(), QStringLiteral("Externe"));
        QCOMPARE(dialog->FilterText(), QStringLiteral("regime=1"));
    }

    void filterAndSortTogether()
    {
        auto dialog = Show();
        // "m" sets the NOM index, ascending, before the filter is applied.
        Type(dialog->NomTedit, QStringLiteral("m"));
        Choose(dialog->regimeCombo, QStringLiteral("Externe"));
        QCOMPARE(VisibleIds(*dialog->IndividuList()), (QList<int>{3, 8, 1, 7}));
        // Emptying the field and typing a new first letter switches the order to descending under
        // the same filter.
        Type(dialog->NomTedit, QStringLiteral("#l"));
        QCOMPARE(VisibleIds(*dialog->IndividuList()), (QList<int>{7, 1, 8, 3}));
        // The list ends on L'HÔTE (3).
        QCOMPARE(CurrentId(*dialog->IndividuList()), 3);
    }

    void titleClick_data()
    {
        QTest::addColumn<QList<int>>("columns");
        // index is the list's index name after the clicks.
        QTest::addColumn<QString>("index");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("Nom") << QList<int>{1} << "NOM" << NomAscending;
        // A second click on the same title reverses the order.
        QTest::newRow("Nom twice") << QList<int>{1, 1} << "NOM" << NomDescending;
        // A click on another title sorts that column ascending, and coming back to Nom starts
        // ascending again.
        QTest::newRow("Nom, Prenom, Nom") << QList<int>{1, 2, 1} << "NOM" << NomAscending;
        // Column 0 sorts by badge.
        QTest::newRow("Badge") << QList<int>{0} << "BADGE" << QList<int>{4, 1, 2, 3, 5, 6, 7, 8};
        QTest::newRow("Prenom") << QList<int>{2} << "PRENOM" << QList<int>{6, 4, 8, 5, 1, 3, 7, 2};
        // The Division and Regime titles sort on the joined designation fields, DLDivision and
        // DLRegime.
        QTest::newRow("Division") << QList<int>{3} << "DLDivision" << QList<int>{6, 3, 5, 8, 2, 4, 1, 7};
        QTest::newRow("Regime twice") << QList<int>{4, 4} << "DLRegime" << QList<int>{3, 8, 1, 7, 5, 2, 4, 6};
    }

    void titleClick()
    {
        QFETCH(QList<int>, columns);
        QFETCH(QString, index);
        QFETCH(QList<int>, expected);
        auto dialog = Show();
        for (int column : columns)
            ClickTitle(dialog->DBGrid1, column);
        QCOMPARE(dialog->IndividuList()->IndexName(), index);
        QCOMPARE(VisibleIds(*dialog->IndividuList()), expected);
        QVERIFY(FShown.isEmpty());
    }

    void titleClickError()
    {
        // a list of the caller's, with fields of its own, closed under the dialog
        TQRVClientDataSet list;
        list.DefineField(QStringLiteral("ID"), TFieldType::Integer);
        list.DefineField(QStringLiteral("NOM"), TFieldType::String, 50);
        list.DefineField(QStringLiteral("PRENOM"), TFieldType::String, 50);
        list.DefineField(QStringLiteral("BADGE"), TFieldType::Integer);
        auto dialog = Show(&list);
        // The dialog works on the list it is given instead of opening its own.
        QCOMPARE(dialog->IndividuList(), &list);
        list.Close();
        ClickTitle(dialog->DBGrid1, 1);
        // Sorting a closed list fails; the dialog reports this through a message and stays open.
        QCOMPARE(FShown, QStringList{QStringLiteral("Il est impossible d'effectuer un tri sur cette colonne")});
        QVERIFY(dialog->isVisible());
    }

    void reload()
    {
        auto dialog = Show();
        // The Nom title sorts ascending before the filter is set.
        ClickTitle(dialog->DBGrid1, 1);
        Choose(dialog->divisionCombo, QStringLiteral("6ème A"));
        QCOMPARE(VisibleIds(*dialog->IndividuList()), (QList<int>{4, 1, 7}));
        // Row 9 is in division 1, so it matches the active filter once the list is reloaded.
        FShared->Database().Execute(QStringLiteral("insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, DIVISION) values (9, 'AUBERT', 'Ève', 10009, 1, 1)"));
        // The guard deletes row 9 when the test returns, even after a failed comparison, so later
        // tests still see the eight fixture rows.
        const auto removeLater = qScopeGuard([this] { FShared->Database().Execute(QStringLiteral("delete from INDIVIDU where ID = 9")); });
        // Until the list is reloaded, it does not see the new row.
        QCOMPARE(VisibleIds(*dialog->IndividuList()), (QList<int>{4, 1, 7}));
        // F5 reloads the list: the index is dropped, while the filter and the division box are
        // kept.
        QTest::keyClick(dialog->NomTedit, Qt::Key_F5);
        TQRVClientDataSet* list = dialog->IndividuList();
        QCOMPARE(list->IndexName(), QString());
        QCOMPARE(list->Filter(), QStringLiteral("division=1"));
        QVERIFY(list->Filtered());
        // AUBERT (9) comes first in the statement's nom order.
        QCOMPARE(VisibleIds(*list), (QList<int>{9, 4, 1, 7}));
        QCOMPARE(dialog->divisionCombo->currentText(), QStringLiteral("6ème A"));
        // the next title click starts again from ascending
        ClickTitle(dialog->DBGrid1, 1);
        QCOMPARE(VisibleIds(*list), (QList<int>{9, 4, 1, 7}));
        ClickTitle(dialog->DBGrid1, 1);
        QCOMPARE(VisibleIds(*list), (QList<int>{7, 1, 4, 9}));
    }

    void validateUnderFilter()
    {
        auto dialog = Show();
        Choose(dialog->divisionCombo, QStringLiteral("6ème A"));
        dialog->DBGrid1->setFocus();
        // Row 1 of the filtered 4, 1, 7 is ID 1.
        QTest::mouseClick(dialog->DBGrid1->viewport(), Qt::LeftButton, {}, RowPoint(dialog->DBGrid1, 1));
        QCOMPARE(CurrentId(*dialog->IndividuList()), 1);
        // Return in the grid validates the current row.
        QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), 1);
        // Validating drops the filter, and the list keeps all eight rows, positioned on the chosen
        // ID.
        QVERIFY(!dialog->IndividuList()->Filtered());
        QCOMPARE(dialog->IndividuList()->RecordCount(), 8);
        QCOMPARE(CurrentId(*dialog->IndividuList()), 1);
        QVERIFY(dialog->RowValidated());
        // Validation leaves the hourglass set, so it is restored here for cleanup to pass.
        QGuiApplication::restoreOverrideCursor();
    }

    // the whole routine, driven while its modal run goes on
    void search_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<TIndivInfo>("expected");
        // result is the dialog's result once it has closed, or -1 if it is still open: 1 after a
        // validation, 2 after Escape, Aucun or the close box.
        QTest::addColumn<int>("result");

        const TIndivInfo none;
        // Enter in the badge field validates the first row of the query order.
        QTest::newRow("Enter on the first row") << "enter" << TIndivInfo{4, "D'ARCY", "Anaïs", 0} << 1;
        // Enter pressed in a filter box validates as well.
        QTest::newRow("Enter in a combo box") << "enter in combo" << TIndivInfo{4, "D'ARCY", "Anaïs", 0} << 1;
        QTest::newRow("Valider after a badge") << "badge, Valider" << TIndivInfo{5, "EMERY", "Hugo", 10005} << 1;
        // "l'" locates L'HÔTE (3).
        QTest::newRow("Enter after a surname") << "surname, enter" << TIndivInfo{3, "L'HÔTE", "Noël", 10003} << 1;
        // Double-clicking row 1 validates DURAND (6), whose first name is empty.
        QTest::newRow("double click on a row") << "double click" << TIndivInfo{6, "DURAND", "", 10006} << 1;
        // With 5ème B and Demi-pensionnaire chosen, row 1 of the filtered list is ÉMERY (2).
        QTest::newRow("under a filter") << "filter, enter" << TIndivInfo{2, "ÉMERY", "Zoé", 10002} << 1;
        // Every cancel leaves the info cleared rather than at its starting values.
        QTest::newRow("Esc") << "escape" << none << 2;
        QTest::newRow("Esc after a badge") << "badge, escape" << none << 2;
        QTest::newRow("Aucun") << "aucun" << none << 2;
        QTest::newRow("close box") << "close" << none << 2;
        // An empty list is still accepted, yet no individual comes back.
        QTest::newRow("empty filtered list") << "nobody, enter" << none << 1;
    }

    void search()
    {
        QFETCH(QString, action);
        QFETCH(TIndivInfo, expected);
        QFETCH(int, result);
        QString caption;
        int modalResult = -1;
        // Runs during SearchIndividual's modal run, so the dialog's state is read before the
        // routine returns.
        WhenModal<TFormSearchIndivGrid>([&](TFormSearchIndivGrid* d) {
            caption = d->Annuler->text();
            if (action == "enter")
                QTest::keyClick(d->BadgeTedit, Qt::Key_Return);
            else if (action == "enter in combo")
                QTest::keyClick(d->StatutCombo, Qt::Key_Enter);
            else if (action == "badge, Valider") {
                Type(d->BadgeTedit, "10005");
                QTest::mouseClick(d->Valider, Qt::LeftButton);
            } else if (action == "surname, enter") {
                // Enter in the surname field validates the row that the surname search located.
                Type(d->NomTedit, "l'");
                QTest::keyClick(d->NomTedit, Qt::Key_Enter);
            } else if (action == "double click")
                QTest::mouseDClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, RowPoint(d->DBGrid1, 1));
            else if (action == "filter, enter") {
                Choose(d->divisionCombo, "5ème B");
                Choose(d->regimeCombo, "Demi-pensionnaire");
                QTest::mouseClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, RowPoint(d->DBGrid1, 1));
                QTest::keyClick(d->DBGrid1, Qt::Key_Return);
            } else if (action == "escape")
                QTest::keyClick(d->BadgeTedit, Qt::Key_Escape);
            else if (action == "badge, escape") {
                Type(d->BadgeTedit, "10005");
                // Escape here reaches the grid, and it still cancels even though a badge was
                // found.
                QTest::keyClick(d->DBGrid1, Qt::Key_Escape);
            } else if (action == "aucun")
                QTest::mouseClick(d->Annuler, Qt::LeftButton);
            else if (action == "close")
                d->close();
            else if (action == "nobody, enter") {
                Choose(d->divisionCombo, "Aucun");
                Choose(d->StatutCombo, "Elève");
                QCOMPARE(d->IndividuList()->RecordCount(), 0);
                // Return in a filter box over an empty list still closes the dialog as accepted.
                QTest::keyClick(d->divisionCombo, Qt::Key_Return);
            }
            // Read at the end of the handler: -1 while the dialog is still visible, otherwise its
            // result.
            modalResult = d->isVisible() ? -1 : d->result();
        });
        // Starting from non-zero values shows that every field is written, also when the search is
        // cancelled.
        TIndivInfo info{42, "X", "Y", 7};
        // With a null list, the routine builds its dialog on the dialog's own individuals list.
        SearchIndividual(nullptr, info);
        QCOMPARE(caption, QStringLiteral("Aucun"));
        QCOMPARE(modalResult, result);
        QCOMPARE(info.Id, expected.Id);
        QCOMPARE(info.Nom, expected.Nom);
        QCOMPARE(info.Prenom, expected.Prenom);
        QCOMPARE(info.Badge, expected.Badge);
        QVERIFY(FShown.isEmpty());
        // No search dialog object outlives the routine.
        QVERIFY(!AnySearchDialogLeft());
    }

    void searchInCallersList()
    {
        TQRVClientDataSet list;
        ConnectDataSet(&list);
        // The caller's list holds only the statut 2 rows, IDs 3 and 6, ordered by ID.
        list.OpenSQL(QStringLiteral("select id, nom, prenom, badge, statut, regime, division, etablissement from INDIVIDU where statut=2 order by id"));
        WhenModal<TFormSearchIndivGrid>([](TFormSearchIndivGrid* d) {
            QCOMPARE(VisibleIds(*d->IndividuList()), (QList<int>{3, 6}));
            // Row 1 of the caller's two rows is ID 6.
            QTest::mouseClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, RowPoint(d->DBGrid1, 1));
            QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        });
        TIndivInfo info;
        SearchIndividual(&list, info);
        QCOMPARE(info.Id, 6);
        QCOMPARE(info.Nom, QStringLiteral("DURAND"));
        // The caller's list stays open afterwards and is left on the chosen row.
        QVERIFY(list.Active());
        QCOMPARE(CurrentId(list), 6);
    }

    // the operator sees the hourglass while the lists load, and the usual cursor in the dialog
    void hourglassWhileLoading()
    {
        // a list of the caller's, still closed: the dialog opens it while it is being built
        TQRVClientDataSet list;
        ConnectDataSet(&list);
        std::optional<bool> busyWhenOpened;
        // The first Reset seen while the list is open records whether the hourglass was up at that
        // moment.
        connect(&list, &TClientDataSet::Reset, this, [&] {
            if (list.Active() && !busyWhenOpened)
                busyWhenOpened = Hourglass::Shown();
        });
        // Starts true, so the handler has to see the normal cursor for the test to pass.
        bool busyInDialog = true;
        WhenModal<TFormSearchIndivGrid>([&](TFormSearchIndivGrid* d) {
            busyInDialog = Hourglass::Shown();
            QTest::keyClick(d->BadgeTedit, Qt::Key_Escape);
        });
        TIndivInfo info;
        SearchIndividual(&list, info);
        QCOMPARE(list.RecordCount(), 8);
        QCOMPARE(busyWhenOpened, std::optional<bool>(true));
        QVERIFY(!busyInDialog);
        // Escape returns no individual.
        QCOMPARE(info.Id, 0);
    }

    void searchWithoutDatabase()
    {
        // Without a connection, the routine throws before the dialog runs.
        SharedSQLConnection = nullptr;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            // only reached if the dialog wrongly ran
            if (auto* d = QApplication::activeModalWidget()) {
                shown = true;
                static_cast<QDialog*>(d)->done(2);
            }
        });
        TIndivInfo info{42, "X", "Y", 7};
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, SearchIndividual(nullptr, info));
        // Delivers the pending zero-delay timer here, so it cannot fire during a later test.
        QCoreApplication::processEvents();
        // The failed search leaves info untouched.
        QCOMPARE(info.Id, 42);
        // The missing-provider error is also shown to the operator as a message.
        QCOMPARE(FShown, QStringList{DataSetTexts::MissingProvider()});
        QVERIFY(!AnySearchDialogLeft());
        Q_UNUSED(shown);
    }

    void clearIndivInfo()
    {
        TIndivInfo info{42, "MARTIN", "Léa", 10001};
        // All four fields go back to zero or empty.
        ClearIndivInfo(info);
        QCOMPARE(info.Id, 0);
        QCOMPARE(info.Nom, QString());
        QCOMPARE(info.Prenom, QString());
        QCOMPARE(info.Badge, 0);
    }
};

TERVANE_TEST_MAIN(TestSearchIndiv)
#include "tst_search_indiv.moc"
