#include "common/TestDatabase.h"
#include "common/TestPrefix.h"
#include "platform/dataset/Bcd.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"

class TestSql : public QObject {
    Q_OBJECT
private slots:
    void smoke()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        QVERIFY(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE")).toLongLong() > 0);
        auto c = db->Connect();
        TTransaction t(*c);
        TStatement s(t, QStringLiteral("select current_user from rdb$database"));
        s.Open();
        QVERIFY(s.Fetch());
        QCOMPARE(s.Value(0).toString().trimmed(), QStringLiteral("CLIENT"));
    }
};

TERVANE_TEST_MAIN(TestSql)
#include "tst_sql.moc"
