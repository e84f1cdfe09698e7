// The statements that load recovered wallets again by their keys: the window's base statement
// and fixed order, the keys in lists and statements within the engine's limits, each key once;
// and the engine itself taking every statement made and refusing what passes its limits.
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"
#include "editor/FoemMAJData.h"
#include "editor/RecoveryStatements.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <numeric>
#include <set>

using namespace RecoveryStatements;

namespace {

const QString Base = QStringLiteral(" select pm.id, nom from PORTE_MONNAIE pm join INDIVIDU i on pm.individu=i.id ");
const QString Order = QStringLiteral(" order by nom, pm.id ");

// The keys of every IN list of `statement`, list by list; checks its frame on the way.
QList<QList<qint64>> Lists(const QString& statement, const QString& base, const QString& order)
{
    const QString head = base + QStringLiteral(" where (");
    const QString tail = QStringLiteral(")") + order;
    if (!statement.startsWith(head) || !statement.endsWith(tail))
        return {{-1}};
    const QString body = statement.mid(head.size(), statement.size() - head.size() - tail.size());
    QList<QList<qint64>> lists;
    static const QRegularExpression list(QStringLiteral("^pm\\.id in \\(([-0-9,]+)\\)$"));
    for (const QString& part : body.split(QStringLiteral(" or "))) {
        const QRegularExpressionMatch m = list.match(part);
        if (!m.hasMatch())
            return {{-2}};
        QList<qint64> keys;
        for (const QString& key : m.captured(1).split(u','))
            keys.append(key.toLongLong());
        lists.append(keys);
    }
    return lists;
}

std::vector<qint32> Range(qint32 first, qint32 count)
{
    std::vector<qint32> keys(static_cast<size_t>(count));
    std::iota(keys.begin(), keys.end(), first);
    return keys;
}

} // namespace

class TestRecoveryStatements : public QObject {
    Q_OBJECT
private slots:
    void keysInPieces_data()
    {
        QTest::addColumn<std::vector<qint32>>("keys");
        QTest::addColumn<int>("statements");
        QTest::addColumn<QList<int>>("firstLists");
        QTest::newRow("no key") << std::vector<qint32>{} << 0 << QList<int>{};
        QTest::newRow("one key") << std::vector<qint32>{7} << 1 << QList<int>{1};
        QTest::newRow("unsorted, repeated, extreme") << std::vector<qint32>{5, -3, 5, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min(), -3}
                                                     << 1 << QList<int>{4};
        QTest::newRow("a full list") << Range(1, 1500) << 1 << QList<int>{1500};
        QTest::newRow("one more: a second list") << Range(1, 1501) << 1 << QList<int>{1500, 1};
        std::vector<qint32> wide = Range(1000000000, 100000);
        std::reverse(wide.begin(), wide.end());
        // counts left to the limits: each statement full but the last
        QTest::newRow("100,000 wide keys") << wide << -1 << QList<int>{1500, 1500, 1500, 1443};
        QTest::newRow("20,000 short keys") << Range(1, 20000) << -1 << QList<int>{};
    }
    void keysInPieces()
    {
        QFETCH(std::vector<qint32>, keys);
        QFETCH(int, statements);
        QFETCH(QList<int>, firstLists);
        const QStringList made = ByKeys(Base, QStringLiteral("pm.id"), Order, keys);
        if (statements >= 0)
            QCOMPARE(made.size(), statements);
        std::vector<qint64> seen;
        for (int s = 0; s < made.size(); ++s) {
            const QString& statement = made[s];
            QVERIFY2(statement.toUtf8().size() <= MaxStatementBytes, qPrintable(QString::number(statement.toUtf8().size())));
            const QList<QList<qint64>> lists = Lists(statement, Base, Order);
            QVERIFY2(!lists.isEmpty() && lists.first().value(0) >= std::numeric_limits<qint32>::min(), qPrintable(statement.left(300)));
            QList<int> sizes;
            for (const QList<qint64>& list : lists) {
                QVERIFY(list.size() <= MaxListValues);
                sizes.append(int(list.size()));
                seen.insert(seen.end(), list.begin(), list.end());
            }
            if (s == 0 && !firstLists.isEmpty())
                QCOMPARE(sizes, firstLists);
            // as few statements as the limits allow: the next key would not have fitted
            if (s + 1 < made.size()) {
                const qsizetype next = QString::number(Lists(made[s + 1], Base, Order).first().first()).size();
                const qsizetype extra = (sizes.last() == MaxListValues ? QStringLiteral(") or pm.id in (").size() : 1) + next;
                QVERIFY(statement.toUtf8().size() + extra > MaxStatementBytes);
            }
        }
        // each key once, in increasing order
        std::vector<qint64> expected(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        QVERIFY(seen == expected);
    }

    void oneKeyReadsAsWritten()
    {
        QCOMPARE(ByKeys(Base, QStringLiteral("pm.id"), Order, std::vector<qint32>{-12}),
                 QStringList{Base + QStringLiteral(" where (pm.id in (-12))") + Order});
    }

    // The window's own texts, not copies of them.
    void windowStatement()
    {
        const QStringList made = ForWindow(std::vector<qint32>{3, 1, 2});
        QCOMPARE(made, QStringList{TFMAJData::BaseStatement() + QStringLiteral(" where (pm.id in (1,2,3))") + TFMAJData::OrderClause()});
    }

    void noRoomForAKey()
    {
        const QString huge(MaxStatementBytes, u' ');
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ByKeys(huge, QStringLiteral("pm.id"), Order, std::vector<qint32>{1}));
    }

    // The engine takes each statement made for 21,000 keys, and returns the wallets that exist
    // among them, each once. (It prepares about 1,500 keys in 0.1 s: the keys are kept few.)
    void theEngineTakesEveryPiece()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        TTransaction transaction(*connection, {TTransactionOptions::TIsolation::ReadCommitted, true, true});
        std::set<qint64> existing;
        {
            TStatement all(transaction, QStringLiteral("select id from PORTE_MONNAIE"));
            all.Open();
            while (all.Fetch())
                existing.insert(all.Int32(0));
        }
        QVERIFY(existing.size() > 100);
        const qint32 highest = qint32(*existing.rbegin());
        // every other existing key, and keys that do not exist
        std::vector<qint32> keys;
        std::set<qint64> expected;
        for (qint32 k = -1000; k < 20000; ++k)
            if (!existing.contains(k) || k % 2 == 0)
                keys.push_back(k);
        for (const qint64 k : existing)
            if (k % 2 == 0)
                expected.insert(k);
        QVERIFY(highest < 20000);

        const QStringList statements = ForWindow(keys);
        QVERIFY(statements.size() > 1);
        std::multiset<qint64> found;
        for (const QString& sql : statements) {
            TStatement statement(transaction, sql);
            statement.Open();
            while (statement.Fetch())
                found.insert(statement.Int32(0));
        }
        QCOMPARE(found.size(), expected.size());
        QVERIFY(std::set<qint64>(found.begin(), found.end()) == expected);
    }

    // A list at the limit is taken, one more value is refused; a statement of the length kept
    // to is taken (the engine's interface takes longer ones).
    void limitsAreTheEngines()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        auto connection = db->Connect();
        TTransaction transaction(*connection, {TTransactionOptions::TIsolation::ReadCommitted, true, true});
        const auto list = [](int n) {
            QStringList values;
            for (int i = 1; i <= n; ++i)
                values.append(QString::number(i));
            return QStringLiteral("select 1 from rdb$database where 1 in (%1)").arg(values.join(u','));
        };
        const auto prepares = [&](const QString& sql, QString* error) {
            try {
                TStatement statement(transaction, sql);
                return true;
            } catch (const Exception& e) {
                *error = e.Message();
                return false;
            }
        };
        QString error;
        QVERIFY2(prepares(list(MaxListValues), &error), qPrintable(error));
        QVERIFY(!prepares(list(MaxListValues + 1), &error));
        QVERIFY2(error.contains(QStringLiteral("1500")), qPrintable(error));

        const QString head = QStringLiteral("select 1 from rdb$database");
        QVERIFY2(prepares(head + QString(MaxStatementBytes - head.size(), u' '), &error), qPrintable(error));
    }
};

TERVANE_TEST_MAIN(TestRecoveryStatements)
#include "tst_recovery_statements.moc"
