// The statement that writes one change of a change log: which columns it sets, which it
// conditions on and with what values, for each update mode.
#include "testsupport/TestPrefix.h"
#include "platform/dataset/UpdateSql.h"
#include "platform/sql/DatabaseError.h"
#include "platform/values/Bcd.h"

namespace {

// A wallet table as the window sees it, and a column of approximate numbers:
// the key, a name conditioned on but never written, two amounts written.
enum { Id, Nom, Paye, Conso, Dbl };

// The flags line up with the expected statements below: the first marks the key, the second the
// columns written, the third those conditioned on under upWhereAll, and the last an approximate
// column that is never conditioned on, so PAYE is the only column both written and compared.
std::vector<TUpdateField> Fields()
{
    return {
        {QStringLiteral("ID"), true, false, false, false},
        {QStringLiteral("NOM"), false, false, true, false},
        {QStringLiteral("PAYE"), false, true, true, false},
        {QStringLiteral("CONSOMME"), false, true, false, false},
        {QStringLiteral("DBL"), false, true, true, true},
    };
}

QVariant A(const char* text)
{
    // Parses with scale 2 and at most 15 digits, the same amount type the statement binds; each
    // text passed here is one that Parse accepts.
    return QVariant::fromValue(*TBcd::Parse(QString::fromLatin1(text), 2, 15));
}

// Loaded values of wallet 7.
QVariantList Loaded()
{
    // In the order of the field enum: key 7, the name, 10.00 paid, 2.50 consumed, and a plain
    // double for the approximate column.
    return {7, QStringLiteral("MARTIN"), A("10.00"), A("2.50"), 0.3};
}

// Takes the list by value, so the caller's list is left untouched, and nesting two calls changes
// two fields.
QVariantList With(QVariantList values, int field, const QVariant& value)
{
    values[field] = value;
    return values;
}

} // namespace

class TestUpdateSql : public QObject {
    Q_OBJECT
private slots:
    void statementOfOneChange_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QVariantList>("original");
        QTest::addColumn<QVariantList>("current");
        QTest::addColumn<QString>("text"); // empty: nothing to write
        QTest::addColumn<QVariantList>("params");

        // Modes travel through the data table as int and are cast back to TUpdateMode when the
        // statement is built.
        const int all = int(TUpdateMode::upWhereAll), changed = int(TUpdateMode::upWhereChanged), key = int(TUpdateMode::upWhereKeyOnly);
        const QVariantList loaded = Loaded();
        const QVariantList paye = With(loaded, Paye, A("12.00"));
        const QVariantList both = With(paye, Conso, A("0.00"));

        QTest::newRow("key only") << key << false << loaded << paye << QStringLiteral("update T set PAYE = ? where ID = ?")
                                  << QVariantList{A("12.00"), 7};
        // Params list the new values in set order, then the key, then the loaded value of each
        // compared column in where order: 12.00, 7, 10.00.
        QTest::newRow("changed: the amount changed, as loaded")
            << changed << false << loaded << paye << QStringLiteral("update T set PAYE = ? where ID = ? and PAYE = ?")
            << QVariantList{A("12.00"), 7, A("10.00")};
        QTest::newRow("changed: two amounts")
            << changed << false << loaded << both
            << QStringLiteral("update T set PAYE = ?, CONSOMME = ? where ID = ? and PAYE = ? and CONSOMME = ?")
            << QVariantList{A("12.00"), A("0.00"), 7, A("10.00"), A("2.50")};
        // A null loaded value becomes an is null test that binds nothing, which leaves two params
        // instead of three.
        QTest::newRow("changed: null original")
            << changed << false << With(loaded, Paye, QVariant()) << paye
            << QStringLiteral("update T set PAYE = ? where ID = ? and PAYE is null") << QVariantList{A("12.00"), 7};
        // A null new value is still bound as a parameter; the condition compares the loaded 2.50,
        // since only a null loaded value switches to is null.
        QTest::newRow("changed: set to null")
            << changed << false << loaded << With(loaded, Conso, QVariant())
            << QStringLiteral("update T set CONSOMME = ? where ID = ? and CONSOMME = ?") << QVariantList{QVariant(), 7, A("2.50")};
        // CONSOMME is written but left out of the where clause, while the unchanged name and PAYE
        // are both compared.
        QTest::newRow("all: key and every field conditioned on, changed or not")
            << all << false << loaded << With(loaded, Conso, A("1.00"))
            << QStringLiteral("update T set CONSOMME = ? where ID = ? and NOM = ? and PAYE = ?")
            << QVariantList{A("1.00"), 7, QStringLiteral("MARTIN"), A("10.00")};
        QTest::newRow("all: null original")
            << all << false << With(loaded, Nom, QVariant()) << With(With(loaded, Nom, QVariant()), Paye, A("1.00"))
            << QStringLiteral("update T set PAYE = ? where ID = ? and NOM is null and PAYE = ?") << QVariantList{A("1.00"), 7, A("10.00")};
        // The double goes from 0.3 to 1.25 and is set, yet only the key conditions the update.
        QTest::newRow("approximate column: set, never conditioned on")
            << changed << false << loaded << With(loaded, Dbl, 1.25) << QStringLiteral("update T set DBL = ? where ID = ?")
            << QVariantList{1.25, 7};
        QTest::newRow("approximate column under all")
            << all << false << loaded << With(loaded, Dbl, 1.25) << QStringLiteral("update T set DBL = ? where ID = ? and NOM = ? and PAYE = ?")
            << QVariantList{1.25, 7, QStringLiteral("MARTIN"), A("10.00")};
        // Only the name differs, and it is not a written column, so no statement is produced.
        QTest::newRow("a field updates do not write: nothing") << changed << false << loaded << With(loaded, Nom, QStringLiteral("DURAND"))
                                                               << QString() << QVariantList{};
        QTest::newRow("no change: nothing") << all << false << loaded << loaded << QString() << QVariantList{};

        QTest::newRow("delete, key only") << key << true << loaded << paye << QStringLiteral("delete from T where ID = ?") << QVariantList{7};
        // A deletion looks only at the loaded values: PAYE and CONSOMME are compared as loaded,
        // the null one as is null, whatever the current list holds.
        QTest::newRow("delete, changed: every written field as loaded")
            << changed << true << With(loaded, Conso, QVariant()) << paye
            << QStringLiteral("delete from T where ID = ? and PAYE = ? and CONSOMME is null") << QVariantList{7, A("10.00")};
        QTest::newRow("delete, all") << all << true << loaded << loaded << QStringLiteral("delete from T where ID = ? and NOM = ? and PAYE = ?")
                                     << QVariantList{7, QStringLiteral("MARTIN"), A("10.00")};
    }
    void statementOfOneChange()
    {
        QFETCH(int, mode);
        QFETCH(bool, deleted);
        QFETCH(QVariantList, original);
        QFETCH(QVariantList, current);
        QFETCH(QString, text);
        QFETCH(QVariantList, params);
        const std::vector<QVariant> o(original.begin(), original.end()), c(current.begin(), current.end());
        // The braced change holds the deleted flag, the loaded values and the current values, in
        // that order.
        const auto statement = UpdateSql(QStringLiteral("T"), Fields(), TUpdateMode(mode), {deleted, o, c});
        // An empty expected text stands for a call that returns nothing to write.
        if (text.isEmpty()) {
            QVERIFY(!statement);
            return;
        }
        QVERIFY(statement);
        QCOMPARE(statement->Text, text);
        // Compared as a list, so the order of the bound values matters as well as the values
        // themselves.
        QCOMPARE(QVariantList(statement->Params.begin(), statement->Params.end()), params);
    }

    void aRowNothingCanFindIsRefused()
    {
        // without a key, the key-only mode has no condition to write
        std::vector<TUpdateField> fields = Fields();
        fields[Id].Key = false;
        const QVariantList values = Loaded();
        const std::vector<QVariant> loaded(values.begin(), values.end());
        std::vector<QVariant> current = loaded;
        // Changing PAYE gives the update something to write, so the refusal comes from the missing
        // condition and not from an empty change.
        current[Paye] = A("1.00");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, UpdateSql(QStringLiteral("T"), fields, TUpdateMode::upWhereKeyOnly, {false, loaded, current}));
        // A deletion under key-only is refused the same way.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, UpdateSql(QStringLiteral("T"), fields, TUpdateMode::upWhereKeyOnly, {true, loaded, current}));
        // a field that could find it is enough
        QVERIFY(UpdateSql(QStringLiteral("T"), fields, TUpdateMode::upWhereChanged, {false, loaded, current}));
    }
};

TERVANE_TEST_MAIN(TestUpdateSql)
#include "tst_updatesql.moc"
