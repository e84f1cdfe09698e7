/*
 * Checks the client dataset's sort, filter, index and search behaviour against a test database
 * filled with a fixed set of individuals. The database and its connection are built once in
 * initTestCase and held in FShared until cleanupTestCase, so every test reads the same rows. Each
 * test opens a fresh dataset, usually over the search list query, then drives it through
 * ToggleSortIndex, SetFilter/SetFiltered, AddIndex, Locate or DisableControls. It then compares
 * the visible row ids and the current row with expected lists. Data-driven tests pair a _data
 * method that declares columns and rows with a test method that reads them through QFETCH.
 */
#include "testsupport/SharedConnection.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"
#include "data/DataSetUtils.h"
#include "testsupport/IndividualsFixture.h"
#include "common/Globals.h"
#include "data/QRVClientDataSet.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"

#include <memory>

namespace {

using IndividualsFixture::CurrentId;
using IndividualsFixture::VisibleIds;

// the columns of the individual search list
const QString ListSQL = QStringLiteral(
    "select i.id, nom, prenom, badge, statut, regime, division, r.designation as dlregime, d.designation as dldivision, "
    "i.etablissement, e.designation as dlEtab from INDIVIDU i left join DIVISION d on i.division = d.id "
    "left join REGIME r on i.regime = r.id left join ETABLISSEMENT e on i.etablissement=e.id order by nom, prenom");

// order by nom, prenom in the database: the bytes of the WIN1252 text
const QList<int> QueryOrder = {4, 6, 5, 3, 8, 1, 7, 2};
// the dataset's own order of names: accents after the plain letter, punctuation before letters,
// upper case before lower case
const QList<int> NomAscending = {4, 6, 5, 2, 3, 8, 1, 7};

// Takes the list by value, so a constant such as NomAscending is left untouched. Only the copy is
// reversed and returned: {4, 6, 5} gives {5, 6, 4}.
QList<int> Reversed(QList<int> ids)
{
    std::reverse(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Registers TLocateOptions with the meta-type system so it can be a QTest column in locate_data
// and be read back with QFETCH in locate.
Q_DECLARE_METATYPE(TLocateOptions)

class TestDataSetUtils : public QObject {
    Q_OBJECT

    std::unique_ptr<TSharedConnection> FShared;

    // Each call builds its own dataset, owned by the returned unique_ptr and destroyed when the
    // test returns, so no index, filter or deletion carries over between tests. Before any index
    // is set, rows come in the query's own order, which is QueryOrder.
    std::unique_ptr<TQRVClientDataSet> OpenList()
    {
        auto ds = std::make_unique<TQRVClientDataSet>();
        ConnectDataSet(ds.get());
        ds->OpenSQL(ListSQL);
        return ds;
    }

private slots:
    void initTestCase()
    {
        // The database starts empty and Fill adds the individuals; db is moved into the shared
        // connection, so it is null afterwards and must not be used.
        std::unique_ptr<TTestDatabase> db;
        TERVANE_CREATE_DATABASE(db, TTestDatabase::TContent::Empty);
        IndividualsFixture::Fill(*db);
        FShared = std::make_unique<TSharedConnection>(std::move(db));
    }

    void cleanupTestCase()
    {
        // Releases the shared connection, together with the database moved into it in
        // initTestCase.
        FShared.reset();
    }

    // SetRecNo counts from 1, so record 4 of QueryOrder {4, 6, 5, 3, ...} is id 3, the apostrophe
    // name. Its division is null (see the "is null" row), so the left-joined designation is null
    // rather than the row being dropped. The field lookups use other letter cases than the query's
    // aliases.
    void loadedList()
    {
        auto ds = OpenList();
        QCOMPARE(VisibleIds(*ds), QueryOrder);
        ds->SetRecNo(4);
        QCOMPARE(ds->FieldByName(QStringLiteral("NOM")).AsString(), QStringLiteral("L'HÔTE"));
        QCOMPARE(ds->FieldByName(QStringLiteral("DLDivision")).IsNull(), true);
        QCOMPARE(ds->FieldByName(QStringLiteral("dlEtab")).AsString(), QStringLiteral("Lycée Émile-Zola"));
    }

    // the conditions of the search dialog's combo boxes, and a few neighbours
    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("sortedBy");
        QTest::addColumn<QList<int>>("expected");

        // An empty filter and one of blanks only both leave every row in query order, and filter()
        // switches filtering off for the empty one.
        QTest::newRow("no condition") << QString() << QString() << QueryOrder;
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString() << QueryOrder;
        QTest::newRow("integer") << QStringLiteral("division=1") << QString() << QList<int>{4, 1, 7};
        QTest::newRow("no match") << QStringLiteral("division=99") << QString() << QList<int>{};
        QTest::newRow("negative literal") << QStringLiteral("division=-1") << QString() << QList<int>{};
        QTest::newRow("is null") << QStringLiteral("division is null") << QString() << QList<int>{6, 3};
        QTest::newRow("is null, upper-case keywords") << QStringLiteral("DIVISION IS NULL") << QString() << QList<int>{6, 3};
        // Rows whose etablissement is null are not part of the result, since a null compared with
        // 1 is not true.
        QTest::newRow("null never equals") << QStringLiteral("etablissement=1") << QString() << QList<int>{6, 8, 1, 2};
        QTest::newRow("two conditions") << QStringLiteral("division=1 and etablissement=2") << QString() << QList<int>{4, 7};
        QTest::newRow("as the combo boxes join them")
            << QStringLiteral("division=2 and etablissement is null and statut=1 and regime=2") << QString() << QList<int>{5};
        QTest::newRow("null and value") << QStringLiteral("division is null and statut=2") << QString() << QList<int>{6, 3};
        QTest::newRow("all four null") << QStringLiteral("division is null and etablissement is null and statut is null and regime is null")
                                       << QString() << QList<int>{};
        QTest::newRow("spaced out") << QStringLiteral("  regime = 1   and  statut = 1 ") << QString() << QList<int>{8, 1, 7};
        QTest::newRow("text") << QStringLiteral("nom='MARTIN'") << QString() << QList<int>{1};
        // Text comparison in a filter counts case: 'MARTIN' finds only id 1 and 'martin' only id
        // 7.
        QTest::newRow("text, other case") << QStringLiteral("nom='martin'") << QString() << QList<int>{7};
        // Inside a quoted text a doubled quote stands for one apostrophe, as in SQL.
        QTest::newRow("text with apostrophe") << QStringLiteral("nom='L''HÔTE'") << QString() << QList<int>{3};
        QTest::newRow("accented text") << QStringLiteral("nom='ÉMERY'") << QString() << QList<int>{2};
        // An accented letter and its plain letter are different here: 'EMERY' does not find
        // 'ÉMERY'.
        QTest::newRow("plain text is not accented") << QStringLiteral("nom='EMERY'") << QString() << QList<int>{5};
        // A filter may name a column that comes from a join through its alias, not only columns of
        // INDIVIDU.
        QTest::newRow("joined designation") << QStringLiteral("dldivision='6ème A'") << QString() << QList<int>{4, 1, 7};
        QTest::newRow("null text") << QStringLiteral("prenom is null") << QString() << QList<int>{6};
        QTest::newRow("badge") << QStringLiteral("badge=10005") << QString() << QList<int>{5};
        // the rest of the grammar goes through the general path
        QTest::newRow("or") << QStringLiteral("division=1 or regime=2") << QString() << QList<int>{4, 5, 1, 7, 2};
        QTest::newRow("not") << QStringLiteral("not statut=1") << QString() << QList<int>{6, 3};
        QTest::newRow("different") << QStringLiteral("statut<>1") << QString() << QList<int>{6, 3};
        QTest::newRow("greater") << QStringLiteral("badge>10005") << QString() << QList<int>{6, 8, 7};
        QTest::newRow("is not null") << QStringLiteral("badge is not null and etablissement is not null") << QString()
                                     << QList<int>{6, 3, 8, 1, 7, 2};
        QTest::newRow("parentheses") << QStringLiteral("(division=1 or division=2) and not (regime=1)") << QString() << QList<int>{4, 5, 2};
        // A literal too large for 32 bits is expected to match nothing rather than be cut down to
        // a small value that could match.
        QTest::newRow("beyond 32 bits") << QStringLiteral("division=4294967297") << QString() << QList<int>{};
        // sortedBy is split on ';' and ToggleSortIndex is called once per name, so "NOM;NOM"
        // toggles twice and gives the descending order.
        QTest::newRow("sorted by name") << QStringLiteral("division=1") << QStringLiteral("NOM") << QList<int>{4, 1, 7};
        QTest::newRow("sorted by name, two") << QStringLiteral("regime=1") << QStringLiteral("NOM") << QList<int>{3, 8, 1, 7};
        QTest::newRow("sorted by name, descending") << QStringLiteral("regime=1") << QStringLiteral("NOM;NOM") << QList<int>{7, 1, 8, 3};
        QTest::newRow("sorted by badge") << QStringLiteral("statut=1") << QStringLiteral("BADGE") << QList<int>{4, 1, 2, 5, 7, 8};
        QTest::newRow("sorted by badge, descending") << QStringLiteral("statut=1") << QStringLiteral("BADGE;BADGE")
                                                     << QList<int>{8, 7, 5, 2, 1, 4};
    }

    // Checks the same condition three ways: set before filtering is switched on, set while
    // filtering is already on, and then dropped.
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, sortedBy);
        QFETCH(QList<int>, expected);
        auto ds = OpenList();
        for (const QString& field : sortedBy.split(u';', Qt::SkipEmptyParts))
            QVERIFY(ToggleSortIndex(ds.get(), field));
        // Filtering is switched off first so SetFilter only stores the text. It is switched on
        // only for a non-empty filter, and an empty one must still give QueryOrder.
        ds->SetFiltered(false);
        ds->SetFilter(filter);
        ds->SetFiltered(!filter.isEmpty());
        QCOMPARE(VisibleIds(*ds), expected);
        // value(0) on an empty list returns 0, so when no row passes, the current id is expected
        // to be 0.
        QCOMPARE(CurrentId(*ds), expected.value(0));

        // the same condition set while filtering is on
        ds->SetFilter(QString());
        // Filtering is on with an empty condition, so the following SetFilter must re-filter at
        // once instead of waiting for SetFiltered.
        ds->SetFiltered(true);
        ds->SetFilter(filter);
        QCOMPARE(VisibleIds(*ds), expected);
        QCOMPARE(CurrentId(*ds), expected.value(0));

        // dropping the filter gives every row back, in the current order, from the first
        ds->Last();
        // The cursor was moved to the last row first, so RecNo of 1 afterwards shows that dropping
        // the filter goes back to the first row rather than keeping the position.
        ds->SetFiltered(false);
        QCOMPARE(VisibleIds(*ds).size(), QueryOrder.size());
        QCOMPARE(ds->RecNo(), 1);
    }

    void malformedFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("no value") << QStringLiteral("division=");
        QTest::newRow("dangling and") << QStringLiteral("division=1 and");
        QTest::newRow("unknown field") << QStringLiteral("classe=1");
        QTest::newRow("text for a number") << QStringLiteral("division='A'");
        QTest::newRow("unclosed text") << QStringLiteral("nom='MARTIN");
        QTest::newRow("is without null") << QStringLiteral("division is nul");
        QTest::newRow("no operator") << QStringLiteral("division 1");
        QTest::newRow("stray character") << QStringLiteral("division=1;");
        QTest::newRow("two values") << QStringLiteral("division=1 2");
    }

    // Starts from a valid filter and moves one row on with Next, so a refused filter can be shown
    // to keep both the visible rows and a current row other than the first.
    void malformedFilter()
    {
        QFETCH(QString, filter);
        auto ds = OpenList();
        ds->SetFilter(QStringLiteral("statut=2"));
        ds->SetFiltered(true);
        ds->Next();
        const QList<int> before = VisibleIds(*ds);
        const int current = CurrentId(*ds);

        // set while filtering: refused, the dataset shows what it showed
        try {
            ds->SetFilter(filter);
            QFAIL("a malformed filter was accepted");
        } catch (const EDatabaseError& e) {
            // The error text must begin with the French wording followed by the refused filter in
            // guillemets; anything after that is not checked.
            QVERIFY2(e.Message().startsWith(QStringLiteral("Filtre incorrect « ") + filter + QStringLiteral(" »")), qPrintable(e.Message()));
        }
        // The refused text does not replace the stored filter, and filtering stays on.
        QCOMPARE(ds->Filter(), QStringLiteral("statut=2"));
        QVERIFY(ds->Filtered());
        QCOMPARE(VisibleIds(*ds), before);
        QCOMPARE(CurrentId(*ds), current);

        // set while not filtering: kept as text, refused when filtering is switched on
        ds->SetFiltered(false);
        // While filtering is off, SetFilter takes any text without parsing it. The text is parsed
        // only when filtering is switched on, which throws and leaves filtering off with all rows
        // in query order.
        ds->SetFilter(filter);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->SetFiltered(true));
        QVERIFY(!ds->Filtered());
        QCOMPARE(VisibleIds(*ds), QueryOrder);
    }

    // each string is a run of ToggleSortIndex calls; the order and the index list after it
    void toggle_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QStringList>("definitions");

        const QStringList nom{QStringLiteral("NOM")};
        const QStringList nomPrenom{QStringLiteral("NOM"), QStringLiteral("PRENOM")};
        // The expected cycle is: one call sorts ascending, a second on the same field reverses,
        // and a third sorts ascending again. The index list holds one entry per field, however
        // many calls were made.
        QTest::newRow("NOM") << QStringList{"NOM"} << NomAscending << nom;
        QTest::newRow("NOM NOM") << QStringList{"NOM", "NOM"} << Reversed(NomAscending) << nom;
        QTest::newRow("NOM NOM NOM") << QStringList{"NOM", "NOM", "NOM"} << NomAscending << nom;
        QTest::newRow("NOM x4") << QStringList{"NOM", "NOM", "NOM", "NOM"} << Reversed(NomAscending) << nom;
        // Switching to PRENOM and back to NOM restarts NOM ascending; only after a further NOM
        // call does the order turn descending.
        QTest::newRow("NOM PRENOM NOM") << QStringList{"NOM", "PRENOM", "NOM"} << NomAscending << nomPrenom;
        QTest::newRow("NOM NOM PRENOM NOM") << QStringList{"NOM", "NOM", "PRENOM", "NOM"} << NomAscending << nomPrenom;
        QTest::newRow("NOM PRENOM NOM NOM") << QStringList{"NOM", "PRENOM", "NOM", "NOM"} << Reversed(NomAscending) << nomPrenom;
        // nulls first; Éloïse with the E, after Anaïs
        QTest::newRow("PRENOM") << QStringList{"PRENOM"} << QList<int>{6, 4, 8, 5, 1, 3, 7, 2}
                                << QStringList{"PRENOM"};
        QTest::newRow("BADGE") << QStringList{"BADGE"} << QList<int>{4, 1, 2, 3, 5, 6, 7, 8} << QStringList{"BADGE"};
        QTest::newRow("BADGE BADGE") << QStringList{"BADGE", "BADGE"} << QList<int>{8, 7, 6, 5, 3, 2, 1, 4} << QStringList{"BADGE"};
        // a column title's spelling: found without regard to case, index named as called
        QTest::newRow("DLDivision") << QStringList{"DLDivision"} << QList<int>{6, 3, 5, 8, 2, 4, 1, 7} << QStringList{"DLDivision"};
        // Sorting by another field and back to NOM keeps both indexes defined, and the names
        // listed are exactly those passed to the calls.
        QTest::newRow("BADGE then name typed") << QStringList{"BADGE", "NOM"} << NomAscending << QStringList{"BADGE", "NOM"};
    }

    // Runs the calls in order, each of which must succeed. It then checks that the current index
    // is named as the last call, and compares the visible ids and the list of defined indexes.
    void toggle()
    {
        QFETCH(QStringList, calls);
        QFETCH(QList<int>, expected);
        QFETCH(QStringList, definitions);
        auto ds = OpenList();
        for (const QString& field : calls)
            QVERIFY(ToggleSortIndex(ds.get(), field));
        QCOMPARE(ds->IndexName(), calls.last());
        QCOMPARE(VisibleIds(*ds), expected);
        // Update refreshes IndexDefs from the dataset's indexes before it is read. Both name lists
        // are sorted so the order of creation does not matter.
        ds->IndexDefs.Update();
        QStringList names;
        for (int i = 0; i < ds->IndexDefs.Count(); ++i)
            names.append(ds->IndexDefs[i].Name);
        names.sort();
        definitions.sort();
        QCOMPARE(names, definitions);
    }

    // indexes of several fields, and on numbers stored in other forms
    void indexes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("descFields");
        QTest::addColumn<QList<int>>("expected");

        // Rows with a null division come first (6 and 3), then division 1 {4, 1, 7}, and so on,
        // each group in name order. descFields, when given, reverses only the named fields, while
        // the descending flag reverses them all.
        QTest::newRow("division, then name") << ListSQL << "DIVISION;NOM" << false << "" << QList<int>{6, 3, 4, 1, 7, 5, 2, 8};
        QTest::newRow("division, then name downwards") << ListSQL << "DIVISION;NOM" << false << "NOM"
                                                       << QList<int>{3, 6, 7, 1, 4, 8, 2, 5};
        QTest::newRow("both downwards") << ListSQL << "DIVISION;NOM" << true << "" << QList<int>{8, 2, 5, 7, 1, 4, 3, 6};
        QTest::newRow("status, then badge") << ListSQL << "STATUT;BADGE" << false << "" << QList<int>{4, 1, 2, 5, 7, 8, 3, 6};
        // Subtracting from 10000 turns badge order upside down, and a null badge counts as 0,
        // giving 10000, the largest amount. So id 4, whose badge is null, ends last in ascending
        // order.
        QTest::newRow("exact decimal") << QStringLiteral("select id, cast(10000 - coalesce(badge, 0) as numeric(15,2)) as amount from INDIVIDU order by id")
                                       << "AMOUNT" << false << "" << QList<int>{8, 7, 6, 5, 3, 2, 1, 4};
        // Dividing the badge as a double precision value gives non-integer ratios, and the
        // descending index must still order them by badge. The null ratio of id 4 comes last, the
        // reverse of its first place in the ascending badge order.
        QTest::newRow("float") << QStringLiteral("select id, cast(badge as double precision) / 3 as ratio from INDIVIDU order by id")
                               << "RATIO" << true << "" << QList<int>{8, 7, 6, 5, 3, 2, 1, 4};
    }

    void indexes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, fields);
        QFETCH(bool, descending);
        QFETCH(QString, descFields);
        QFETCH(QList<int>, expected);
        auto ds = std::make_unique<TQRVClientDataSet>();
        ConnectDataSet(ds.get());
        ds->OpenSQL(sql);
        // The index options are either only ixDescending or empty. The empty descFields string is
        // passed as is, so a whole-index direction comes only from the flag.
        ds->AddIndex(QStringLiteral("X"), fields, descending ? TIndexOptions(TIndexOption::ixDescending) : TIndexOptions(), descFields);
        ds->SetIndexName(QStringLiteral("X"));
        QCOMPARE(VisibleIds(*ds), expected);
    }

    // rows deleted in the cache stay out of every order and filter
    void deletedRows()
    {
        // Id 1 is deleted in the cache only. It must then be missing from the name index, from the
        // filtered view, after the index is cleared with an empty name, and after the filter is
        // dropped.
        auto ds = OpenList();
        QVERIFY(ds->Locate(QStringLiteral("ID"), 1, {}));
        ds->Delete();
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        QCOMPARE(VisibleIds(*ds), (QList<int>{4, 6, 5, 2, 3, 8, 7}));
        ds->SetFilter(QStringLiteral("division=1"));
        ds->SetFiltered(true);
        QCOMPARE(VisibleIds(*ds), (QList<int>{4, 7}));
        ds->SetIndexName(QString());
        QCOMPARE(VisibleIds(*ds), (QList<int>{4, 7}));
        ds->SetFiltered(false);
        QCOMPARE(VisibleIds(*ds), (QList<int>{4, 6, 5, 3, 8, 7, 2}));
    }

    // several changes reach the controls as one reset, at the end, whatever the nesting
    void disabledControls()
    {
        // Two nested DisableControls calls must give one AboutToReset at the first call. Every
        // later change is held back until the outer EnableControls, which sends one Reset and one
        // CurrentChanged.
        auto ds = OpenList();
        QSignalSpy aboutToReset(ds.get(), &TClientDataSet::AboutToReset);
        QSignalSpy reset(ds.get(), &TClientDataSet::Reset);
        QSignalSpy current(ds.get(), &TClientDataSet::CurrentChanged);
        ds->DisableControls();
        ds->DisableControls();
        QCOMPARE(aboutToReset.size(), 1);
        ds->SetFiltered(false);
        ds->SetFilter(QStringLiteral("division=2"));
        ds->SetFiltered(true);
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        // Inner EnableControls: nesting is still one deep, so nothing is sent yet.
        ds->EnableControls();
        QCOMPARE(reset.size(), 0);
        QCOMPARE(current.size(), 0);
        ds->EnableControls();
        QCOMPARE(aboutToReset.size(), 1);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(current.size(), 1);
        // The single CurrentChanged carries 0, the first row of the new order.
        QCOMPARE(current.first().first().toInt(), 0);
        // Rows of division 2 sorted by name, the result of the filter and the toggle made while
        // controls were off.
        QCOMPARE(VisibleIds(*ds), (QList<int>{5, 2, 8}));
        // an extra call changes nothing; signals flow again
        ds->EnableControls();
        // Once controls are enabled again, moving the cursor sends CurrentChanged as usual but no
        // further Reset.
        ds->Next();
        QCOMPARE(current.size(), 2);
        QCOMPARE(reset.size(), 1);
    }

    // Both toggles must keep id 3 as the current row, following the record rather than its
    // position, which changes with the order.
    void toggleKeepsCurrentRecord()
    {
        auto ds = OpenList();
        QVERIFY(ds->Locate(QStringLiteral("ID"), 3, {}));
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        QCOMPARE(CurrentId(*ds), 3);
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        QCOMPARE(CurrentId(*ds), 3);
    }

    void toggleRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("unknown field") << QStringLiteral("CLASSE");
        QTest::newRow("memo") << QStringLiteral("NOTES");
        QTest::newRow("empty name") << QString();
    }

    void toggleRefused()
    {
        QFETCH(QString, field);
        auto ds = std::make_unique<TQRVClientDataSet>();
        ConnectDataSet(ds.get());
        // Casting prenom to a text blob makes NOTES a memo field. The test expects no sort index
        // to be built on it.
        ds->OpenSQL(QStringLiteral("select id, nom, cast(prenom as blob sub_type text) as notes from INDIVIDU order by id desc"));
        QCOMPARE(ds->FieldByName(QStringLiteral("NOTES")).DataType(), TFieldType::Memo);
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        const QList<int> before = VisibleIds(*ds);
        // Each refused field returns false and leaves the NOM index current, with its order
        // unchanged. A null dataset pointer also returns false rather than throwing.
        QVERIFY(!ToggleSortIndex(ds.get(), field));
        QCOMPARE(ds->IndexName(), QStringLiteral("NOM"));
        QCOMPARE(VisibleIds(*ds), before);
        QVERIFY(!ToggleSortIndex(nullptr, QStringLiteral("NOM")));
    }

    // An index named in lower case and sorted downwards is already current. The test expects
    // toggling "NOM" to treat it as the NOM sort, switch to ascending, and leave the current index
    // named "NOM" as called.
    void toggleAfterLowerCaseIndex()
    {
        auto ds = OpenList();
        ds->AddIndex(QStringLiteral("nom"), QStringLiteral("NOM"), TIndexOption::ixDescending);
        ds->SetIndexName(QStringLiteral("nom"));
        QCOMPARE(VisibleIds(*ds), Reversed(NomAscending));
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        QCOMPARE(ds->IndexName(), QStringLiteral("NOM"));
        QCOMPARE(VisibleIds(*ds), NomAscending);
    }

    // The dataset has a field definition but was never opened, and the call is expected to throw,
    // unlike the null pointer case that returns false.
    void toggleOnClosedDataSet()
    {
        TClientDataSet ds;
        ds.DefineField(QStringLiteral("NOM"), TFieldType::String, 50);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ToggleSortIndex(&ds, QStringLiteral("NOM")));
    }

    // what F5 and closing the dialog do with the index list
    void indexDefinitions()
    {
        auto ds = OpenList();
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("BADGE")));
        // Clearing IndexDefs empties only the list: the BADGE order stays live, with id 4 first.
        // Update rebuilds both entries from the indexes that still exist.
        ds->IndexDefs.Clear();
        QCOMPARE(ds->IndexDefs.Count(), 0);
        QCOMPARE(VisibleIds(*ds).first(), 4); // clearing the list leaves the live order alone
        ds->IndexDefs.Update();
        QCOMPARE(ds->IndexDefs.Count(), 2);

        ds->IndexDefs.Clear();
        ds->SetIndexName(QString());
        ds->IndexDefs.Update();
        // With no current index, closing and reopening gives the query order again. The NOM index
        // built before is still found, since the next two toggles give ascending and then
        // descending.
        ds->Close();
        ds->Open();
        QCOMPARE(ds->IndexName(), QString());
        QCOMPARE(VisibleIds(*ds), QueryOrder);
        // the indexes built before are still there to be made current
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        QCOMPARE(VisibleIds(*ds), NomAscending);
        QVERIFY(ToggleSortIndex(ds.get(), QStringLiteral("NOM")));
        QCOMPARE(VisibleIds(*ds), Reversed(NomAscending));
    }

    void indexErrors()
    {
        auto ds = OpenList();
        // Each call is expected to throw without changing the order: selecting an index that does
        // not exist yet, reusing a name, naming an unknown field, or giving an empty index name.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->SetIndexName(QStringLiteral("NOM")));
        ds->AddIndex(QStringLiteral("NOM"), QStringLiteral("NOM"), {});
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->AddIndex(QStringLiteral("NOM"), QStringLiteral("PRENOM"), {}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->AddIndex(QStringLiteral("X"), QStringLiteral("CLASSE"), {}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->AddIndex(QString(), QStringLiteral("NOM"), {}));
        QCOMPARE(VisibleIds(*ds), QueryOrder);
    }

    void locate_data()
    {
        QTest::addColumn<QString>("sortedBy");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<TLocateOptions>("options");
        QTest::addColumn<int>("found"); // 0: not found, the cursor stays

        // typed matches a user typing in the search box: a prefix, with case ignored. noCase still
        // needs the whole value to match.
        const TLocateOptions typed = TLocateOption::loPartialKey | TLocateOption::loCaseInsensitive;
        const TLocateOptions noCase = TLocateOption::loCaseInsensitive;
        QTest::newRow("prefix") << QString() << QString() << "NOM" << QVariant("MAR") << typed << 1;
        QTest::newRow("prefix, lower case typed") << QString() << QString() << "NOM" << QVariant("mar") << typed << 1;
        // In descending name order, lower-case 'martin' (id 7) comes before 'MARTIN' (id 1), so it
        // is found first.
        QTest::newRow("prefix, descending") << "NOM;NOM" << QString() << "NOM" << QVariant("MAR") << typed << 7;
        QTest::newRow("accented prefix") << QString() << QString() << "NOM" << QVariant("É") << typed << 2;
        QTest::newRow("accented prefix, lower case") << QString() << QString() << "NOM" << QVariant("émery") << typed << 2;
        // "EM" ignores case but not accents, so it skips 'ÉMERY' (id 2) and finds 'EMERY' (id 5).
        QTest::newRow("plain prefix skips accents") << QString() << QString() << "NOM" << QVariant("EM") << typed << 5;
        QTest::newRow("plain prefix, sorted") << "NOM" << QString() << "NOM" << QVariant("E") << typed << 5;
        QTest::newRow("apostrophe") << QString() << QString() << "NOM" << QVariant("L'H") << typed << 3;
        QTest::newRow("whole name as prefix") << QString() << QString() << "NOM" << QVariant("DURAND") << typed << 6;
        QTest::newRow("longer than the name") << QString() << QString() << "NOM" << QVariant("DURANDE") << typed << 0;
        // Without loCaseInsensitive, "mar" matches only the lower-case 'martin', id 7.
        QTest::newRow("prefix, case counts") << QString() << QString() << "NOM" << QVariant("mar")
                                             << TLocateOptions(TLocateOption::loPartialKey) << 7;
        // Only rows that pass the filter are searched: "MAR" finds nothing under division=2, while
        // "L" finds id 8.
        QTest::newRow("under a filter") << QString() << "division=2" << "NOM" << QVariant("L") << typed << 8;
        QTest::newRow("filtered out") << QString() << "division=2" << "NOM" << QVariant("MAR") << typed << 0;
        QTest::newRow("badge") << QString() << QString() << "BADGE" << QVariant(10005) << noCase << 5;
        QTest::newRow("badge as text") << QString() << QString() << "BADGE" << QVariant("10006") << noCase << 6;
        QTest::newRow("unknown badge") << QString() << QString() << "BADGE" << QVariant(99999) << noCase << 0;
        // Without loPartialKey, the number 1000 must equal a badge and is not matched as the start
        // of 10005.
        QTest::newRow("badge is no prefix") << QString() << QString() << "BADGE" << QVariant(1000) << noCase << 0;
        QTest::newRow("id, exact") << QString() << QString() << "ID" << QVariant(8) << TLocateOptions() << 8;
        QTest::newRow("id 0") << QString() << QString() << "ID" << QVariant(0) << TLocateOptions() << 0;
        // An empty QVariant looks for a null value and finds id 4, the row with no badge.
        QTest::newRow("null badge") << QString() << QString() << "BADGE" << QVariant() << TLocateOptions() << 4;
        QTest::newRow("exact, whole text only") << QString() << QString() << "NOM" << QVariant("MARTI") << noCase << 0;
        QTest::newRow("exact, any case") << QString() << QString() << "NOM" << QVariant("Martin") << noCase << 1;
    }

    void locate()
    {
        QFETCH(QString, sortedBy);
        QFETCH(QString, filter);
        QFETCH(QString, field);
        QFETCH(QVariant, key);
        QFETCH(TLocateOptions, options);
        QFETCH(int, found);
        auto ds = OpenList();
        for (const QString& f : sortedBy.split(u';', Qt::SkipEmptyParts))
            QVERIFY(ToggleSortIndex(ds.get(), f));
        ds->SetFilter(filter);
        ds->SetFiltered(!filter.isEmpty());
        // The cursor is put on the last row so that a failed search can be checked to leave it
        // there. Successful searches such as "prefix" still find the first match in the current
        // order (id 1 before id 7), not the first one after the cursor.
        ds->Last();
        const int before = CurrentId(*ds);
        QCOMPARE(ds->Locate(field, key, options), found != 0);
        QCOMPARE(CurrentId(*ds), found != 0 ? found : before);
    }

    void locateErrors()
    {
        auto ds = OpenList();
        // Each call is expected to throw: an unknown field, text that is not a number for the
        // numeric badge, and a list of several fields. None of them moves the cursor off record 1,
        // and searching a closed dataset throws too.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate(QStringLiteral("CLASSE"), 1, {}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate(QStringLiteral("BADGE"), QStringLiteral("12a"), {}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate(QStringLiteral("ID;NOM"), 1, {}));
        QCOMPARE(ds->RecNo(), 1);
        ds->Close();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds->Locate(QStringLiteral("ID"), 1, {}));
    }
};

// The test class is declared in this .cpp file, so its meta-object code comes from the moc output
// included just after.
TERVANE_TEST_MAIN(TestDataSetUtils)
#include "tst_datasetutils.moc"
