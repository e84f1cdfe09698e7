// Datasets that wire themselves to the shared connection and are driven by SQL text.
#include "common/Globals.h"
#include "testsupport/SharedConnection.h"
#include "testsupport/SharedConnection.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"
#include "data/QRVClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"

class TestQRVClientDataSet : public QObject {
    Q_OBJECT
private slots:
    void wiresToTheSharedConnection()
    {
        TERVANE_DATABASE(demo, TTestDatabase::TContent::Demo);
        const TSharedConnection shared(std::move(demo));
        TQRVClientDataSet ds;
        // Without a provider, TSharedConnection must exist first.
        ConnectDataSet(&ds);
        // ConnectDataSet gives the dataset its own query on the shared connection and its own
        // provider over that query. The provider's QObject parent is the dataset.
        QVERIFY(ds.OwnProvider());
        QCOMPARE(ds.OwnSQLQuery()->SQLConnection, &shared.Connection());
        QCOMPARE(ds.OwnProvider()->DataSet, ds.OwnSQLQuery());
        // This option lets the dataset send its SQL text through the provider.
        QVERIFY(ds.OwnProvider()->Options.testFlag(TProviderOption::poAllowCommandText));
        QCOMPARE(ds.OwnProvider()->parent(), &ds);
        ds.OpenSQL(QStringLiteral("select ID, designation  from ETABLISSEMENT order by designation"));
        // The demo database has three establishments; sorted by designation, the first is the
        // Collège.
        QCOMPARE(ds.RecordCount(), 3);
        QCOMPARE(ds.FieldByName(QStringLiteral("designation")).AsString(), QStringLiteral("Collège Jean-Jaurès"));
    }

    void unwiredDatasetsCannotOpen()
    {
        // No TSharedConnection exists here, so ConnectDataSet leaves the dataset without a
        // provider.
        TQRVClientDataSet withoutShared;
        ConnectDataSet(&withoutShared);
        QObject notAConnection;
        TQRVClientDataSet wrongKind;
        // Attaching an object that is not a connection also leaves the dataset without a provider.
        wrongKind.AttachConnection(&notAConnection);
        for (TQRVClientDataSet* ds : {&withoutShared, &wrongKind}) {
            QVERIFY(!ds->OwnProvider());
            try {
                ds->OpenSQL(QStringLiteral("select 1 from rdb$database"));
                QFAIL("an unwired dataset opened");
            } catch (const EDatabaseError& e) {
                // Both datasets fail in the same way, with the same message.
                QCOMPARE(e.Message(), QStringLiteral("Fournisseur de données ou paquet de données manquant"));
            }
        }
    }

    void sqlValues()
    {
        TERVANE_DATABASE(demo, TTestDatabase::TContent::Demo);
        const TSharedConnection shared(std::move(demo));
        const TTestDatabase* db = &shared.Database();
        TQRVClientDataSet ds;
        ConnectDataSet(&ds);
        QVariant value = 5;
        // A query that returns no row clears the value, which was 5 before the call.
        ds.GetSQLValue(QStringLiteral("select ID from INDIVIDU where 1=0"), value);
        QVERIFY(!value.isValid());
        // With several columns and rows, the value is the first column of the first row: ID 12
        // under the descending order.
        ds.GetSQLValue(QStringLiteral("select ID, NOM from INDIVIDU order by ID desc"), value);
        QCOMPARE(value, QVariant(12));
        ds.GetSQLValue(QStringLiteral("select sum(PAYE) from PORTE_MONNAIE where ID = 1"), value);
        // The sum is compared as a TBcd against the database's own answer, so no rounding can slip
        // in.
        QCOMPARE(value.value<TBcd>(), db->Scalar(QStringLiteral("select sum(PAYE) from PORTE_MONNAIE where ID = 1")).value<TBcd>());
    }

    void openingAgainDropsFilterAndIndexes()
    {
        TERVANE_DATABASE(demo, TTestDatabase::TContent::Demo);
        const TSharedConnection shared(std::move(demo));
        TQRVClientDataSet ds;
        ConnectDataSet(&ds);
        const QString sql = QStringLiteral("select ID, NOM from INDIVIDU order by ID");
        ds.OpenSQL(sql);
        ds.AddIndex(QStringLiteral("NOM"), QStringLiteral("NOM"), TIndexOption::ixDescending);
        ds.SetIndexName(QStringLiteral("NOM"));
        ds.SetFilter(QStringLiteral("ID > 6"));
        ds.SetFiltered(true);
        // Of IDs 1 to 12, the filter ID > 6 keeps 6.
        QCOMPARE(ds.RecordCount(), 6);
        // Opening again with the same SQL drops the filter, the index in use and the index
        // definitions.
        ds.OpenSQL(sql);
        QVERIFY(!ds.Filtered());
        QVERIFY(ds.Filter().isEmpty());
        QVERIFY(ds.IndexName().isEmpty());
        QCOMPARE(ds.IndexDefs.Count(), 0);
        QCOMPARE(ds.RecordCount(), 12);
        // Without the descending NOM index, rows come back in the query's ID order.
        for (int id = 1; id <= 12; ++id, ds.Next())
            QCOMPARE(ds.FieldByName(QStringLiteral("ID")).AsInteger(), id);
    }

    void textAndStatements()
    {
        TERVANE_DATABASE(demo, TTestDatabase::TContent::Demo);
        const TSharedConnection shared(std::move(demo));
        const TTestDatabase* db = &shared.Database();
        TQRVClientDataSet ds;
        ConnectDataSet(&ds);
        ds.OpenSQL(QStringLiteral("select ID from SERVICE"));
        const QString text = QStringLiteral("  select ID from SERVICE where ID = 1 ");
        // Setting the text does not open the dataset. The text is kept exactly, with its spaces,
        // and is also readable as the "text" property.
        ds.SetText(text);
        QVERIFY(!ds.Active());
        QCOMPARE(ds.GetText(), text);
        QCOMPARE(ds.property("text").toString(), text);
        ds.Open();
        QCOMPARE(ds.RecordCount(), 1);

        // Executing a statement leaves the dataset closed, and 1.23 comes back as TBcd(123, 2).
        ds.ExecuteSQL(QStringLiteral("update PORTE_MONNAIE set PAYE = 1.23 where ID = 2"));
        QVERIFY(!ds.Active());
        QCOMPARE(db->Scalar(QStringLiteral("select PAYE from PORTE_MONNAIE where ID = 2")).value<TBcd>(), TBcd(123, 2));
        // A column that does not exist throws, and the dataset stays closed.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.OpenSQL(QStringLiteral("select nothing from SERVICE")));
        QVERIFY(!ds.Active());
    }
};

TERVANE_TEST_MAIN(TestQRVClientDataSet)
#include "tst_qrvclientdataset.moc"
