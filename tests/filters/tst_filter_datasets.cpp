/*
 * Qt tests for two dataset-backed filter widgets, a check list box and a combo box, which load ID
 * and DESIGNATION rows from a client dataset and turn the user's choice into SQL where-clause text
 * and a readable description. initTestCase fills an empty test database and keeps its connection
 * in FShared for the whole run. Each test passes a fresh TQRVClientDataSet to ConnectDataSet,
 * gives it a query, loads a widget from it and compares captions, identifiers, check state and
 * clause text. Each method ending in _data supplies rows to the method of the same name, which
 * QTest runs once per row.
 */
#include "common/Globals.h"
#include "testsupport/SharedConnection.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"
#include "data/QRVClientDataSet.h"
#include "filters/QRVCheckListBox.h"
#include "filters/QRVComboBox.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"

namespace {

// Ordered by ID so items load as 3, 5, 8, the order every expected caption, identifier and clause
// list below relies on.
const QString Establishments = QStringLiteral("select ID, DESIGNATION from ETABLISSEMENT order by ID");
// ID is a varchar here, so rows come back in text order; the expected clauses list identifiers in
// that order, for example 'b' before 'l''aile'.
const QString Codes = QStringLiteral("select ID, DESIGNATION from CODES order by ID");

// Reads item texts in display order so a whole list can be compared against one QStringList in a
// single QCOMPARE.
QStringList Captions(const QListWidget& list)
{
    QStringList captions;
    for (int i = 0; i < list.count(); ++i)
        captions << list.item(i)->text();
    return captions;
}

// Same as the list overload, for combo box item texts.
QStringList Captions(const QComboBox& combo)
{
    QStringList captions;
    for (int i = 0; i < combo.count(); ++i)
        captions << combo.itemText(i);
    return captions;
}

// Sets every item's check state, checking an item only if its caption is in captions and
// unchecking all others, so no earlier state survives; an empty list unchecks everything, and
// captions with no matching item are ignored.
void CheckOnly(TQRVCheckListBox& list, const QStringList& captions)
{
    for (int i = 0; i < list.count(); ++i)
        list.SetChecked(i, captions.contains(list.item(i)->text()));
}

} // namespace

// Holds the shared connection from initTestCase to cleanupTestCase; each test builds its own
// datasets and widgets.
class TestFilterDataSets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Starts from empty content so the rows inserted below are the only establishments the
        // tests see.
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        db->Execute(QStringLiteral(
            "insert into ETABLISSEMENT (ID, DESIGNATION) values (3, 'Alpha');"
            "insert into ETABLISSEMENT (ID, DESIGNATION) values (5, 'Bêta');"
            "insert into ETABLISSEMENT (ID, DESIGNATION) values (8, 'Gamma');"
            "create table CODES (ID varchar(20), DESIGNATION varchar(50));"
            "grant select on CODES to client"));
        // These identifiers hold a single quote, a blank, a double quote and a comma, the cases
        // the text-identifier rows of checkListClause_data check.
        db->Execute(QStringLiteral(
            "insert into CODES values ('l''aile', 'Aile');"
            "insert into CODES values ('b', 'Bé');"
            "insert into CODES values ('a b', 'Blanc');"
            "insert into CODES values ('x\"y', 'Guillemet');"
            "insert into CODES values ('c,d', 'Virgule')"));
        // Ownership of the database moves into the shared connection, so db is not used after this
        // line.
        FShared = std::make_unique<TSharedConnection>(std::move(db));
    }

    void cleanupTestCase()
    {
        // Releases the shared connection once every test has run.
        FShared.reset();
    }

    void checkListLoad()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.OpenSQL(Establishments);
        TQRVDatasetCheckListBox list;
        // Passing true puts the none entry first, captioned Aucun with identifier -1, as the next
        // two checks show.
        list.LoadFromDataSet(&dataSet, true);

        QCOMPARE(Captions(list), (QStringList{"Aucun", "Alpha", "Bêta", "Gamma"}));
        QCOMPARE(list.ItemIDList(), (QStringList{"-1", "3", "5", "8"}));
        QVERIFY(list.HasNoneItem());
        QVERIFY(list.AllChecked());
        QVERIFY(!list.NoneChecked());
        // Everything is checked, so the filter excludes nothing and both the clause and the
        // description stay empty.
        QCOMPARE(list.GetSQLClause(false), QString());
        QCOMPARE(list.GetFilterDescription(QStringLiteral("|")), QString());
        // Loading reads the dataset to its end but leaves it open.
        QVERIFY(dataSet.Active());
        QVERIFY(dataSet.Eof());

        // a reload without the none entry forgets it and checks everything again
        list.UnCheckAll();
        list.LoadFromDataSet(&dataSet, false);
        QCOMPARE(Captions(list), (QStringList{"Alpha", "Bêta", "Gamma"}));
        QVERIFY(!list.HasNoneItem());
        QVERIFY(list.AllChecked());
    }

    void checkListNoneDesignation()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        // The dataset only gets its text; unlike checkListLoad it is not opened first, so the load
        // must work on a closed dataset.
        dataSet.SetText(Establishments);
        TQRVDatasetCheckListBox list;
        list.SetFieldname(QStringLiteral("ETABLISSEMENT"));
        // QObject::setProperty returns true only for a declared property, so this also checks that
        // NoneSelectionDesignation is one.
        QVERIFY(list.setProperty("NoneSelectionDesignation", QStringLiteral("Sans établissement")));
        list.LoadFromDataSet(&dataSet, true);
        QCOMPARE(list.item(0)->text(), QStringLiteral("Sans établissement"));
        QCOMPARE(list.ItemIDList().at(0), QStringLiteral("-1"));
        CheckOnly(list, {QStringLiteral("Sans établissement")});
        // The none entry adds -1 to the list and an is null test, so rows with no value in the
        // field pass the filter.
        QCOMPARE(list.GetSQLClause(false), QStringLiteral(" (ETABLISSEMENT in (-1) or ETABLISSEMENT is null) "));
    }

    // alone is the clause from GetSQLClause(false), joined the same clause with a leading " and ",
    // description the labelled captions ending in the "|" separator.
    void checkListClause_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("withNone");
        QTest::addColumn<bool>("stringIds");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("alone");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("description");

        const QStringList all{"Aucun", "Alpha", "Bêta", "Gamma"};
        QTest::newRow("all checked") << Establishments << true << false << all << true << "" << "" << "";
        // Checking nothing yields no clause at all rather than one that excludes every row.
        QTest::newRow("none checked") << Establishments << true << false << QStringList() << true << "" << "" << "";
        QTest::newRow("one unchecked, Aucun kept")
            << Establishments << true << false << QStringList{"Aucun", "Alpha", "Bêta"} << true
            << " (ETABLISSEMENT in (-1,3,5) or ETABLISSEMENT is null) "
            << " and  (ETABLISSEMENT in (-1,3,5) or ETABLISSEMENT is null) "
            << "Etablissement : Aucun,Alpha,Bêta|";
        QTest::newRow("Aucun and A") << Establishments << true << false << QStringList{"Aucun", "Alpha"} << true
                                     << " (ETABLISSEMENT in (-1,3) or ETABLISSEMENT is null) "
                                     << " and  (ETABLISSEMENT in (-1,3) or ETABLISSEMENT is null) "
                                     << "Etablissement : Aucun,Alpha|";
        QTest::newRow("Aucun unchecked") << Establishments << true << false << QStringList{"Alpha", "Bêta", "Gamma"}
                                         << true << " (ETABLISSEMENT in (3,5,8)) "
                                         << " and  (ETABLISSEMENT in (3,5,8)) " << "Etablissement : Alpha,Bêta,Gamma|";
        QTest::newRow("one row only") << Establishments << true << false << QStringList{"Gamma"} << true
                                      << " (ETABLISSEMENT in (8)) " << " and  (ETABLISSEMENT in (8)) "
                                      << "Etablissement : Gamma|";
        QTest::newRow("only Aucun") << Establishments << true << false << QStringList{"Aucun"} << true
                                    << " (ETABLISSEMENT in (-1) or ETABLISSEMENT is null) "
                                    << " and  (ETABLISSEMENT in (-1) or ETABLISSEMENT is null) "
                                    << "Etablissement : Aucun|";
        // A disabled list yields no clause or description even with items unchecked.
        QTest::newRow("disabled") << Establishments << true << false << QStringList{"Aucun", "Alpha"} << false << ""
                                  << "" << "";
        QTest::newRow("no none entry, first row") << Establishments << false << false << QStringList{"Alpha"} << true
                                                  << " (ETABLISSEMENT in (3)) " << " and  (ETABLISSEMENT in (3)) "
                                                  << "Etablissement : Alpha|";
        QTest::newRow("no none entry, two rows") << Establishments << false << false << QStringList{"Alpha", "Bêta"}
                                                 << true << " (ETABLISSEMENT in (3,5)) "
                                                 << " and  (ETABLISSEMENT in (3,5)) " << "Etablissement : Alpha,Bêta|";
        // Text identifiers are quoted and an inner single quote is doubled: l'aile becomes
        // 'l''aile'; the description follows list order, so Bé comes before Aile.
        QTest::newRow("text ids") << Codes << false << true << QStringList{"Aile", "Bé"} << true
                                  << " (ETABLISSEMENT in ('b','l''aile')) " << " and  (ETABLISSEMENT in ('b','l''aile')) "
                                  << "Etablissement : Bé,Aile|";
        QTest::newRow("text id with a blank, quoted then unquoted")
            << Codes << false << true << QStringList{"Blanc", "Bé"} << true << " (ETABLISSEMENT in ('a b','b')) "
            << " and  (ETABLISSEMENT in ('a b','b')) " << "Etablissement : Blanc,Bé|";
        // With text identifiers the none identifier is quoted as well, giving '-1'.
        QTest::newRow("text ids with the none entry")
            << Codes << true << true << QStringList{"Aucun", "Bé"} << true
            << " (ETABLISSEMENT in ('-1','b') or ETABLISSEMENT is null) "
            << " and  (ETABLISSEMENT in ('-1','b') or ETABLISSEMENT is null) " << "Etablissement : Aucun,Bé|";
        // the comma-text rules: a double quote is lost and a comma splits the identifier
        QTest::newRow("text id with a double quote")
            << Codes << false << true << QStringList{"Guillemet"} << true << " (ETABLISSEMENT in ('xy')) "
            << " and  (ETABLISSEMENT in ('xy')) " << "Etablissement : Guillemet|";
        // The identifier c,d splits into two quoted values, 'c' and 'd'.
        QTest::newRow("text id with a comma") << Codes << false << true << QStringList{"Virgule"} << true
                                              << " (ETABLISSEMENT in ('c','d')) " << " and  (ETABLISSEMENT in ('c','d')) "
                                              << "Etablissement : Virgule|";
    }
    // Applies one row's setup, then checks both clause forms, the description, the bare captions
    // and the two AppendSQLClause forms against that row.
    void checkListClause()
    {
        QFETCH(QString, sql);
        QFETCH(bool, withNone);
        QFETCH(bool, stringIds);
        QFETCH(QStringList, checked);
        QFETCH(bool, enabled);
        QFETCH(QString, alone);
        QFETCH(QString, joined);
        QFETCH(QString, description);

        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(sql);
        TQRVDatasetCheckListBox list;
        list.SetFieldname(QStringLiteral("ETABLISSEMENT"));
        list.SetFieldLabel(QStringLiteral("Etablissement"));
        list.SetStringIdentifiers(stringIds);
        list.LoadFromDataSet(&dataSet, withNone);
        CheckOnly(list, checked);
        list.setEnabled(enabled);

        QCOMPARE(list.GetSQLClause(false), alone);
        QCOMPARE(list.GetSQLClause(true), joined);
        QCOMPARE(list.GetFilterDescription(QStringLiteral("|")), description);
        // Takes the text after the label, so "Etablissement : Aucun,Alpha|" gives "Aucun,Alpha|"
        // and an empty description gives an empty string.
        const QString captions = description.section(QStringLiteral(" : "), 1);
        QCOMPARE(list.GetCheckedCaptions(QStringLiteral("|")), captions);

        QString where;
        // An empty where receives the bare clause; a non-empty one has the joined form appended,
        // as the next step shows.
        list.AppendSQLClause(where);
        QCOMPARE(where, alone);
        where = QStringLiteral("A");
        list.AppendSQLClause(where);
        QCOMPARE(where, QStringLiteral("A") + joined);
    }

    void checkListStates()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(Establishments);
        TQRVDatasetCheckListBox list;
        list.LoadFromDataSet(&dataSet, true);
        list.UnCheckAll();
        QVERIFY(list.NoneChecked());
        QVERIFY(!list.AllChecked());
        QVERIFY(list.GetCheckedIDs().isEmpty());
        // Index 2 is Bêta because the none entry sits at index 0, hence the single identifier 5.
        list.SetChecked(2, true);
        QCOMPARE(list.GetCheckedIDs(), QStringList{QStringLiteral("5")});
        QVERIFY(!list.NoneChecked());
        list.CheckAll();
        QVERIFY(list.AllChecked());
    }

    void checkListMissingColumn()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(QStringLiteral("select ID from ETABLISSEMENT"));
        TQRVDatasetCheckListBox list;
        // The query has no DESIGNATION column, so loading throws, yet the none entry added before
        // the failure is kept along with its -1 identifier.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, list.LoadFromDataSet(&dataSet, true));
        QCOMPARE(Captions(list), QStringList{QStringLiteral("Aucun")});
        QCOMPARE(list.ItemIDList(), QStringList{QStringLiteral("-1")});
    }

    void checkListShortIdentifierList()
    {
        TQRVDatasetCheckListBox list;
        list.SetFieldname(QStringLiteral("F"));
        list.AddCheckItem(QStringLiteral("A"), false);
        list.AddCheckItem(QStringLiteral("B"), true);
        // ItemIDList returns a reference, so this leaves one identifier for two items; the checked
        // item B at index 1 then has no identifier and both calls throw EListError.
        list.ItemIDList() = QStringList{QStringLiteral("1")};
        QVERIFY_THROWS_EXCEPTION(EListError, list.GetSQLClause(false));
        QVERIFY_THROWS_EXCEPTION(EListError, list.GetCheckedIDs());
    }

    void comboLoad_data()
    {
        QTest::addColumn<bool>("noChoice");
        QTest::addColumn<bool>("withNone");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("selected");

        QTest::newRow("plain") << false << false << Establishments << QStringList{"Alpha", "Bêta", "Gamma"}
                               << QStringList{"3", "5", "8"} << 0;
        // With both flags the combo starts with a blank no-choice entry and then Aucun, both with
        // an empty identifier, unlike the -1 the check list uses.
        QTest::newRow("both flags") << true << true << Establishments
                                    << QStringList{" ", "Aucun", "Alpha", "Bêta", "Gamma"}
                                    << QStringList{"", "", "3", "5", "8"} << 0;
        // Column names are matched regardless of case and position, here lowercase and mixed case
        // with DESIGNATION first.
        QTest::newRow("column names in any case")
            << false << true
            << QStringLiteral("select DESIGNATION as \"designation\", ID as \"Id\" from ETABLISSEMENT where ID = 5")
            << QStringList{"Aucun", "Bêta"} << QStringList{"", "5"} << 0;
        QTest::newRow("empty result, no-choice entry")
            << true << false << QStringLiteral("select ID, DESIGNATION from ETABLISSEMENT where ID < 0") << QStringList{" "} << QStringList{""} << 0;
        // With no rows and no extra entries nothing can be selected, so currentIndex is -1.
        QTest::newRow("empty result, no entry") << false << false << QStringLiteral("select ID, DESIGNATION from ETABLISSEMENT where ID < 0")
                                                << QStringList() << QStringList() << -1;
    }
    void comboLoad()
    {
        QFETCH(bool, noChoice);
        QFETCH(bool, withNone);
        QFETCH(QString, sql);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, ids);
        QFETCH(int, selected);

        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(sql);
        TQRVDatasetComboBox combo;
        combo.SetFieldname(QStringLiteral("INDIVIDU.ETABLISSEMENT"));
        combo.SetNoChoiceAllowed(noChoice);
        combo.SetWithNoneSelection(withNone);
        // None of the expected lists holds this pre-added 99 item, so loading must replace earlier
        // items.
        combo.AddIDItem(QStringLiteral("99"), QStringLiteral("ancienne entrée"));
        combo.LoadFromDataSet(&dataSet);

        QCOMPARE(Captions(combo), captions);
        QCOMPARE(combo.ItemsIDs(), ids);
        QCOMPARE(combo.currentIndex(), selected);
        QVERIFY(dataSet.Active());
        QVERIFY(dataSet.Eof());
        // With the no-choice entry selected at index 0, the clause is empty.
        if (noChoice)
            QCOMPARE(combo.GetSQLClause(false), QString());
        const int bêta = int(captions.indexOf(QStringLiteral("Bêta")));
        if (bêta >= 0) {
            combo.setCurrentIndex(bêta);
            // The full field name is kept, the numeric identifier is unquoted and no spaces
            // surround the equals sign.
            QCOMPARE(combo.GetSQLClause(true), QStringLiteral(" and INDIVIDU.ETABLISSEMENT=5"));
        }
    }

    void comboLoadMissingColumn()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(QStringLiteral("select DESIGNATION from ETABLISSEMENT"));
        TQRVDatasetComboBox combo;
        combo.SetNoChoiceAllowed(true);
        // The query lacks an ID column, so loading throws, and only the no-choice entry added
        // before the failure remains.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, combo.LoadFromDataSet(&dataSet));
        QCOMPARE(Captions(combo), QStringList{QStringLiteral(" ")});
        QCOMPARE(combo.ItemsIDs().size(), 1);
    }

    void comboLoadBadQuery()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(QStringLiteral("select ID, DESIGNATION from TABLE_ABSENTE"));
        TQRVDatasetComboBox combo;
        // The table does not exist, so the query fails and no item is added.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, combo.LoadFromDataSet(&dataSet));
        QCOMPARE(combo.count(), 0);
    }

private:
    // Shared connection owned by the test object for the whole run; reset in cleanupTestCase.
    std::unique_ptr<TSharedConnection> FShared;
};

TERVANE_TEST_MAIN(TestFilterDataSets)
#include "tst_filter_datasets.moc"
