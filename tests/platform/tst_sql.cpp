// The Firebird client layer against real databases, embedded and through the server.
#include "common/TestDatabase.h"
#include "common/TestPrefix.h"
#include "platform/values/Bcd.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"
#include "platform/text/Win1252.h"

namespace {

const char* const Table = "create table T (ID integer primary key, AMOUNT numeric(15,2), TXT varchar(250));"
                          "grant all on T to client;";

} // namespace

class TestSql : public QObject {
    Q_OBJECT
private slots:
    void amountsAndTextRoundTripExactly()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        db->Execute(QLatin1String(Table));
        QByteArray bytes;
        for (int b = 0x20; b <= 0xFF; ++b)
            bytes.append(char(b));
        const QString allText = Win1252::Decode(bytes);
        const QList<TBcd> amounts = {TBcd(0, 2), TBcd(-1, 2), TBcd(999999999999999, 2), TBcd(-999999999999999, 2), TBcd(1005, 2)};

        auto connection = db->Connect();
        {
            TTransaction write(*connection);
            TStatement insert(write, QStringLiteral("insert into T (ID, AMOUNT, TXT) values (?, ?, ?)"));
            for (int i = 0; i < amounts.size(); ++i) {
                insert.SetParam(0, i);
                insert.SetParam(1, QVariant::fromValue(amounts[i]));
                insert.SetParam(2, i == 0 ? allText : QStringLiteral("L'Hôte Œ €"));
                QCOMPARE(insert.Execute(), 1u);
            }
            write.Commit();
        }
        TTransaction read(*connection);
        TStatement select(read, QStringLiteral("select AMOUNT, TXT from T order by ID"));
        QCOMPARE(select.Column(0).Kind, TSqlKind::Decimal);
        QCOMPARE(select.Column(0).Scale, 2);
        select.Open();
        for (const TBcd& expected : amounts) {
            QVERIFY(select.Fetch());
            QCOMPARE(select.Value(0).value<TBcd>(), expected);
            QCOMPARE(select.Int64(0), expected.Units());
        }
        QVERIFY(!select.Fetch());
        select.CloseCursor();
        QCOMPARE(db->Scalar(QStringLiteral("select TXT from T where ID = 0")).toString(), allText);
        QCOMPARE(db->Scalar(QStringLiteral("select cast(AMOUNT as varchar(30)) from T where ID = 2")).toString(), QStringLiteral("9999999999999.99"));
    }

    void parametersRefuseWhatTheyCannotHold_data()
    {
        QTest::addColumn<int>("param");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("three decimals") << 1 << QVariant::fromValue(TBcd(1005, 3));
        QTest::newRow("text not a number") << 1 << QVariant(QStringLiteral("douze"));
        QTest::newRow("integer overflow") << 0 << QVariant(qlonglong(1) << 40);
        QTest::newRow("text too long") << 2 << QVariant(QString(251, u'x'));
    }
    void parametersRefuseWhatTheyCannotHold()
    {
        QFETCH(int, param);
        QFETCH(QVariant, value);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        db->Execute(QLatin1String(Table));
        auto connection = db->Connect();
        TTransaction t(*connection);
        TStatement insert(t, QStringLiteral("insert into T (ID, AMOUNT, TXT) values (?, ?, ?)"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, insert.SetParam(param, value));
    }

    void readOnlyTransactionCannotWrite()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        TTransactionOptions options;
        options.ReadOnly = true;
        TTransaction t(*connection, options);
        TStatement update(t, QStringLiteral("update PORTE_MONNAIE set PAYE = 0"));
        QVERIFY_THROWS_EXCEPTION(EFirebirdError, update.Execute());
    }

    void applicationAccountMayOnlyCorrectWallets()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        TTransaction t(*connection);
        for (const char* sql : {"update INDIVIDU set NOM = 'X'", "update PORTE_MONNAIE set ANNEE = 1999", "insert into SERVICE values (99, 'x')"})
            QVERIFY_THROWS_EXCEPTION(EFirebirdError, TStatement(t, QLatin1String(sql)).Execute());
        TStatement updateAmount(t, QStringLiteral("update PORTE_MONNAIE set PAYE = PAYE where ID = 1"));
        QCOMPARE(updateAmount.Execute(), 1u);
    }

    void connectionOpensOnDemandAndClosesWhenUnused()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        auto connection = db->Connect();
        // the built-in definition names a role that the database does not have
        connection->SetParamValue(QStringLiteral("RoleName"), QStringLiteral("RoleName"));
        QVERIFY(!connection->Connected());
        {
            TTransaction t(*connection);
            QVERIFY(connection->Connected());
        }
        QVERIFY(!connection->Connected());
        connection->Open();
        {
            TTransaction t(*connection);
        }
        QVERIFY(connection->Connected());
        connection->Close();
        QVERIFY(!connection->Connected());
    }

    void failuresCarryTheClientsText()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        auto connection = db->Connect();
        connection->SetParamValue(QStringLiteral("Database"), db->DatabaseString() + QStringLiteral(".missing"));
        connection->SetParamValue(QStringLiteral("Password"), QStringLiteral("s3cret-pass"));
        try {
            TTransaction t(*connection);
            QFAIL("attached to a database that does not exist");
        } catch (const EFirebirdError& e) {
            QVERIFY2(!e.Message().isEmpty(), "the client's text is kept");
            QVERIFY(!e.Message().contains(QStringLiteral("s3cret-pass")));
            QVERIFY(e.GdsCode() != 0);
        }
        QVERIFY(!connection->Connected());

        auto good = db->Connect();
        TTransaction t(*good);
        try {
            TStatement bad(t, QStringLiteral("select nothing from PORTE_MONNAIE"));
            QFAIL("prepared a wrong statement");
        } catch (const EFirebirdError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("NOTHING"), Qt::CaseInsensitive), qPrintable(e.Message()));
        }
    }

    void charactersTheConnectionCannotCarryAreRefused()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        TTransaction t(*connection);
        // '?' would stand for the letter and select another name
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TStatement(t, QStringLiteral("select ID from INDIVIDU where NOM = 'ŁUKASZ'")));
    }

    void onlyTheSuitesCharacterSetIsAccepted()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        auto connection = db->Connect();
        connection->SetParamValue(QStringLiteral("ServerCharSet"), QStringLiteral("UTF8"));
        try {
            TTransaction t(*connection);
            QFAIL("connected with a character set whose text this program would garble");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("ServerCharSet")), qPrintable(e.Message()));
        }
        connection->SetParamValue(QStringLiteral("ServerCharSet"), QStringLiteral("win1252"));
        TTransaction t(*connection);
        QVERIFY(connection->Connected());
    }

    void parameterLines()
    {
        TSQLConnection connection;
        connection.Params = {QStringLiteral("DriverName=Interbase"), QStringLiteral("SQLDialect=3"), QStringLiteral("User_Name=client")};
        connection.SetParamValue(QStringLiteral("user_name"), QStringLiteral("admin"));
        connection.SetParamValue(QStringLiteral("Password"), QStringLiteral("x"));
        connection.SetParamValue(QStringLiteral("SQLDialect"), QString());
        QCOMPARE(connection.Params, QStringList({QStringLiteral("DriverName=Interbase"), QStringLiteral("user_name=admin"), QStringLiteral("Password=x")}));
        QCOMPARE(connection.Dialect(), 3);
        connection.SetParamValue(QStringLiteral("SQLDialect"), QStringLiteral("1"));
        QCOMPARE(connection.Dialect(), 1);
        connection.SetParamValue(QStringLiteral("Database"), QStringLiteral("srv:D:\\base\\data.gdb"));
        QVERIFY(connection.IsRemote());
        connection.SetParamValue(QStringLiteral("Database"), QStringLiteral("D:\\base\\data.gdb"));
        QVERIFY(!connection.IsRemote());
        connection.SetParamValue(QStringLiteral("Database"), QStringLiteral("localhost/3050:/srv/data.gdb"));
        QVERIFY(connection.IsRemote());
    }
};

TERVANE_TEST_MAIN(TestSql)
#include "tst_sql.moc"
