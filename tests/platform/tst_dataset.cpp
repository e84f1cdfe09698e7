// The client dataset and its provider on real wallets: loading, the change log, and writing
// it back in one transaction that either holds every change or none.
#include "testsupport/TestDatabase.h"
#include "testsupport/SqlTrace.h"
#include "testsupport/TestPrefix.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/RowLoader.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/sql/Statement.h"
#include "platform/widgets/DBGridModel.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// The statement joins INDIVIDU only for the name; UpdateTableName picks the first table after FROM
// (checked in updateTableIsTheFirstAfterFrom), so the writes go to PORTE_MONNAIE.
const QString WalletSql = QStringLiteral(
    "select pm.id, i.nom, pm.solde_anterieur, pm.paye, pm.consomme from PORTE_MONNAIE pm "
    "join INDIVIDU i on pm.individu = i.id order by pm.id");

// A wallet cache as the editing window sets one up: key on ID, amounts written, the rest
// never written, conditions on the key and the loaded values of what a change sets.
struct TWallets {
    // Fields are defined before Open, and their indices follow this order: ID 0, NOM 1,
    // SOLDE_ANTERIEUR 2, PAYE 3, CONSOMME 4; later tests rely on it, as with Values[3] for PAYE
    // and OriginalValue(row, 0) for the ID.
    explicit TWallets(const TTestDatabase& db, TUpdateMode mode = TUpdateMode::upWhereChanged)
        : Connection(db.Connect())
    {
        Query.SQLConnection = Connection.get();
        Query.SQL = WalletSql;
        Provider.DataSet = &Query;
        Provider.UpdateMode = mode;
        DataSet.SetProvider(&Provider);
        // ID alone carries pfInKey, so a statement finds a wallet by its ID; NOM has no flags and
        // is never written.
        DataSet.DefineField(QStringLiteral("ID"), TFieldType::Integer).ProviderFlags = TProviderFlag::pfInKey;
        DataSet.DefineField(QStringLiteral("NOM"), TFieldType::String, 50).ProviderFlags = {};
        // Each amount is a decimal with 2 decimals and 15 digits, the same shape Amount parses
        // with; values outside it are refused (see amountsOutsideTheFieldAreRefused).
        for (const char* amount : {"SOLDE_ANTERIEUR", "PAYE", "CONSOMME"})
            DataSet.DefineField(QLatin1String(amount), TFieldType::FMTBcd, 2, 15).ProviderFlags = TProviderFlag::pfInUpdate;
    }

    // Moves to the wallet and sets one field through the edit buffer.
    void Set(int id, const char* field, const QVariant& value)
    {
        // A failed QVERIFY returns from Set only; the failure is recorded, but the calling test
        // goes on.
        QVERIFY(DataSet.Locate(QStringLiteral("ID"), id, {}));
        DataSet.Edit();
        DataSet.FieldByName(QLatin1String(field)).SetValue(value);
        DataSet.Post();
    }

    // Members are destroyed in reverse order, so DataSet goes first, then Provider, Query and
    // Connection last: each pointer wired in the constructor outlives the object that uses it.
    std::unique_ptr<TSQLConnection> Connection;
    TSQLQuery Query;
    TDataSetProvider Provider;
    TClientDataSet DataSet;
};

// A dataset over one test table: an integer key and a decimal amount, as the window's fields.
struct TKeyedAmounts {
    // The same wiring as TWallets but with two fields, so the key has index 0 and the amount index
    // 1 (read back as Values[1] in valuesAreReadBackAChunkOfKeysAtATime).
    TKeyedAmounts(const TTestDatabase& db, const QString& sql, const QString& key, const QString& amount, TUpdateMode mode)
        : Connection(db.Connect())
    {
        Query.SQLConnection = Connection.get();
        Query.SQL = sql;
        Provider.DataSet = &Query;
        Provider.UpdateMode = mode;
        DataSet.SetProvider(&Provider);
        DataSet.DefineField(key, TFieldType::Integer).ProviderFlags = TProviderFlag::pfInKey;
        DataSet.DefineField(amount, TFieldType::FMTBcd, 2, 15).ProviderFlags = TProviderFlag::pfInUpdate;
    }

    std::unique_ptr<TSQLConnection> Connection;
    TSQLQuery Query;
    TDataSetProvider Provider;
    TClientDataSet DataSet;
};

// Takes text with a dot: Amount("12.50") is read back as 12,50 by Cell. The dereference assumes
// the text parses at scale 2, precision 15.
QVariant Amount(const char* text)
{
    return QVariant::fromValue(*TBcd::Parse(QString::fromLatin1(text), 2, 15));
}

// Every column of every wallet, to compare the database before and after.
QStringList Snapshot(const TTestDatabase& db)
{
    // A connection of its own, so taking a snapshot never touches the connection of the dataset
    // under test.
    auto connection = db.ConnectAsDba();
    TTransaction t(*connection);
    TStatement s(t, QStringLiteral("select ID, INDIVIDU, SERVICE, SOUS_SERVICE, ANNEE, TRIMESTRE, SOLDE_ANTERIEUR, PAYE, CONSOMME "
                                   "from PORTE_MONNAIE order by ID"));
    s.Open();
    QStringList rows;
    while (s.Fetch()) {
        QStringList row;
        // Null is written as <null>, so it never matches an empty value; the rest goes through
        // FormatFieldValue, which gives comma decimals such as 12,50.
        for (int c = 0; c < s.ColumnCount(); ++c)
            row.append(s.IsNull(c) ? QStringLiteral("<null>") : FormatFieldValue(s.Value(c)));
        rows.append(row.join(u'|'));
    }
    return rows;
}

QString Cell(const TTestDatabase& db, int id, const char* column)
{
    // An invalid value from Scalar becomes <null>, the same text Snapshot uses, so results from
    // the two can be compared.
    const QVariant v = db.Scalar(QStringLiteral("select %1 from PORTE_MONNAIE where ID = %2").arg(QLatin1String(column)).arg(id));
    return v.isValid() ? FormatFieldValue(v) : QStringLiteral("<null>");
}

// Rows are matched by position, so both snapshots must list the same IDs in the same order; the ID
// is the first '|'-separated column, a listed row must equal its given text, and every other row
// must be unchanged.
void ExpectChanged(QStringList before, const QStringList& after, const QMap<int, QString>& changedRows)
{
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int id = before[i].section(u'|', 0, 0).toInt();
        if (changedRows.contains(id))
            QCOMPARE(after[i], changedRows[id]);
        else
            QCOMPARE(after[i], before[i]);
    }
}

// What a window's totals do: the sum of PAYE over the live rows, kept from the row signals
// alone and read again on a reset. Each signal of the change log records the count it saw.
class TPayeTotal : public QObject {
public:
    explicit TPayeTotal(TClientDataSet& ds) : DataSet(ds)
    {
        // On a reset the sum is counted again from the records, not adjusted row by row.
        connect(&ds, &TClientDataSet::Reset, this, [this] { Cents = Expected(); });
        // About-to-change and changed must alternate for each row; Pending catches a second
        // about-to-change with no changed between. PAYE is taken off before and added back after,
        // only while the row is live, so deletions and rows that come back move the total too.
        connect(&ds, &TClientDataSet::StoredRowAboutToChange, this, [this](std::uint32_t row) {
            QVERIFY(!Pending);
            Pending = true;
            if (DataSet.IsLiveRow(row))
                Cents -= Paye(row);
        });
        connect(&ds, &TClientDataSet::StoredRowChanged, this, [this](std::uint32_t row) {
            QVERIFY(Pending);
            Pending = false;
            if (DataSet.IsLiveRow(row))
                Cents += Paye(row);
        });
        // Each signal records the change count it saw; Check compares that with the current count,
        // so a change to the log with no signal after it fails.
        connect(&ds, &TClientDataSet::ChangeLogChanged, this, [this] {
            ++LogSignals;
            LogSeen = DataSet.ChangeCount();
        });
        Cents = Expected();
    }

    std::int64_t Paye(std::uint32_t row) const
    {
        const QVariant v = DataSet.StoredValue(row, DataSet.FieldByName(QStringLiteral("PAYE")).Index());
        // At scale 2, Units are cents: 12,50 gives 1250. A null PAYE counts as 0.
        return v.isValid() ? v.value<TBcd>().Units() : 0;
    }
    // The same sum, counted again from the records.
    std::int64_t Expected() const
    {
        if (!DataSet.Active())
            return 0;
        std::int64_t sum = 0;
        // Only the visible records are summed: RecordCount counts them and RowAt maps a record to
        // its stored row.
        for (int r = 0; r < DataSet.RecordCount(); ++r)
            sum += Paye(DataSet.RowAt(r));
        return sum;
    }
    // The running sum agrees with a count of the records, and the log's signals came after
    // its last change.
    void Check() const
    {
        QVERIFY(!Pending);
        QCOMPARE(Cents, Expected());
        QCOMPARE(LogSeen, DataSet.ChangeCount());
    }

    TClientDataSet& DataSet;
    std::int64_t Cents = 0;
    bool Pending = false;
    int LogSignals = 0;
    int LogSeen = 0;
};

// The stored row of a wallet.
std::uint32_t RowOf(TClientDataSet& ds, int id)
{
    const int field = ds.FieldByName(QStringLiteral("ID")).Index();
    // Scans every stored row, deleted or forgotten ones included, so a wallet that has left the
    // records is still found; returns the largest uint32 when no row holds the ID.
    for (std::uint32_t row = 0; row < ds.Store().RowCount(); ++row)
        if (ds.StoredValue(row, field).toInt() == id)
            return row;
    return std::uint32_t(-1);
}

// Another user's statement, committed at once.
void Meanwhile(const TTestDatabase& db, const QString& sql)
{
    // Committed before returning, so the dataset's next statements meet the other user's change.
    auto other = db.ConnectAsDba();
    TTransaction t(*other);
    TStatement(t, sql).Execute();
    t.Commit();
}

// A hook of the trace that sets `flag` at the `nth` line starting with `start`: the moment
// between two calls of the engine where its own cancel would have nothing to stop.
std::function<void(const QString&)> StopAt(std::atomic<bool>& flag, const QString& start, int nth)
{
    // The counter lives in a shared pointer, so copies of the returned function count together;
    // flag is captured by reference and must outlive the trace.
    auto seen = std::make_shared<int>(0);
    return [&flag, start, nth, seen](const QString& line) {
        if (line.startsWith(start) && ++*seen == nth)
            flag = true;
    };
}

QList<int> Ids(TClientDataSet& ds)
{
    QList<int> ids;
    // In record order, which follows the current index and filter, not the stored order.
    for (int r = 0; r < ds.RecordCount(); ++r)
        ids.append(ds.ValueAt(r, ds.FieldByName(QStringLiteral("ID")).Index()).toInt());
    return ids;
}

// MANY: 3,000 rows K = 1..3000 with an amount, null where K is a multiple of 7, and MANY_LOG,
// which lists the rows in the order statements write or delete them.
void MakeMany(const TTestDatabase& db)
{
    // MANY_T logs old.K with a rising number at each update or delete, so consecutive MANY_LOG
    // rows give the order of the writes. Keys that are multiples of 7, such as 7 or 14, hold null.
    db.Execute(QStringLiteral(
        "create table MANY (K integer primary key, V numeric(15,2));"
        "create table MANY_LOG (N integer, K integer);"
        "create generator MANY_SEQ;"
        "set term ^ ;"
        "create trigger MANY_T for MANY after update or delete as begin"
        "  insert into MANY_LOG values (gen_id(MANY_SEQ, 1), old.K); end^"
        "execute block as declare k integer = 1; begin"
        "  while (k <= 3000) do begin"
        "    insert into MANY values (:k, iif(mod(:k, 7) = 0, null, :k * 1.25)); k = k + 1; end end^"
        "set term ; ^"
        "grant all on MANY to client; grant insert on MANY_LOG to trigger MANY_T;"
        "grant usage on generator MANY_SEQ to trigger MANY_T;"));
}

// The amount a change of row `k` of MANY writes: the field's largest digits, so that any
// rounding shows.
TBcd ManyAmount(int k)
{
    // For k = 5 this gives 999999999000005 units, that is 9999999990000,05: fifteen digits, within
    // the numeric(15,2) limit of 9999999999999,99 for every k up to 3000.
    return TBcd(999999999000000LL + k, 2);
}

} // namespace

// Each slot opens its database through TERVANE_DATABASE with Demo or Empty content and sets up its
// own tables, triggers and values there.
class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    void loadsEveryWalletExactly()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWallets w(*db);
        w.DataSet.Open();
        QCOMPARE(qlonglong(w.DataSet.RecordCount()), db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE")).toLongLong());
        QCOMPARE(w.DataSet.ChangeCount(), 0);
        // Every row is fetched during Open and the connection is then released: Connected must be
        // false.
        QVERIFY(!w.Connection->Connected()); // rows fetched, connection released
        w.DataSet.Last();
        const int id = w.DataSet.FieldByName(QStringLiteral("ID")).AsInteger();
        // DisplayText of a null is empty, while Cell gives <null>, hence the mapping before
        // comparing.
        QCOMPARE(w.DataSet.FieldByName(QStringLiteral("PAYE")).DisplayText(), Cell(*db, id, "PAYE") == QStringLiteral("<null>") ? QString() : Cell(*db, id, "PAYE"));
    }

    void writesOnlyTheAmountsThatChanged()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QStringList before = Snapshot(*db);
        TWallets w(*db);
        w.DataSet.Open();
        w.Set(2, "PAYE", Amount("12.50"));
        // A text with a comma is converted by the field the way a typed value would be.
        w.Set(5, "PAYE", QStringLiteral("7,05"));
        w.Set(5, "CONSOMME", Amount("1"));
        // a row edited and brought back to its loaded value has nothing to write
        QVERIFY(w.DataSet.Locate(QStringLiteral("ID"), 7, {}));
        const QVariant original = w.DataSet.FieldByName(QStringLiteral("SOLDE_ANTERIEUR")).Value();
        w.Set(7, "SOLDE_ANTERIEUR", Amount("3"));
        w.Set(7, "SOLDE_ANTERIEUR", original);
        // Changes are counted per row: wallet 5 has two fields changed but counts once, and wallet
        // 7 has nothing left, so 2 stands for wallets 2 and 5.
        QCOMPARE(w.DataSet.ChangeCount(), 2);

        // someone else corrects another amount of wallet 2 meanwhile: not overwritten
        auto other = db->ConnectAsDba();
        {
            TTransaction t(*other);
            TStatement(t, QStringLiteral("update PORTE_MONNAIE set CONSOMME = 99.99 where ID = 2")).Execute();
            t.Commit();
        }
        const QStringList middle = Snapshot(*db);

        // The conditions cover the key and the loaded values of the changed fields only, so the
        // other user's CONSOMME on wallet 2 neither blocks the update nor is overwritten: only
        // PAYE is set.
        QCOMPARE(w.DataSet.ApplyUpdates(0), 2);
        QCOMPARE(w.DataSet.ChangeCount(), 0);
        QCOMPARE(Cell(*db, 2, "PAYE"), QStringLiteral("12,50"));
        QCOMPARE(Cell(*db, 2, "CONSOMME"), QStringLiteral("99,99"));
        QCOMPARE(Cell(*db, 5, "PAYE"), QStringLiteral("7,05"));
        QCOMPARE(Cell(*db, 5, "CONSOMME"), QStringLiteral("1,00"));
        QMap<int, QString> changed;
        for (const QString& row : Snapshot(*db)) {
            const int id = row.section(u'|', 0, 0).toInt();
            if (id == 2 || id == 5)
                changed[id] = row;
        }
        ExpectChanged(middle, Snapshot(*db), changed);
        // The other user's update changed wallet 2, so only the sizes of before and middle are
        // compared; the rows are compared against middle.
        QCOMPARE(before.size(), middle.size());

        // a second apply right after sends nothing
        QCOMPARE(w.DataSet.ApplyUpdates(0), 0);
    }

    void aBatchIsAllTheWriterNeeds()
    {
        // the batch is written and read back after its dataset is gone: a worker that writes
        // from it touches nothing of a dataset the GUI thread goes on showing
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto w = std::make_unique<TWallets>(*db);
        w->DataSet.Open();
        w->Set(3, "PAYE", Amount("3.33"));
        w->Set(4, "CONSOMME", Amount("4.44"));
        QVERIFY(w->DataSet.Locate(QStringLiteral("ID"), 6, {}));
        w->DataSet.Delete();
        // The batch is built while the dataset exists; after w.reset only the batch and a fresh
        // connection are left to write and read back.
        const TUpdateBatch batch = w->Provider.MakeUpdateBatch(w->DataSet);
        QCOMPARE(batch.Changes.size(), size_t(3));
        QCOMPARE(batch.ModifiedCount(), 2);
        QCOMPARE(batch.DeletedCount(), 1);
        auto connection = db->Connect();
        w.reset();

        QCOMPARE(TDataSetProvider::ApplyBatch(*connection, batch), 3);
        QCOMPARE(Cell(*db, 3, "PAYE"), QStringLiteral("3,33"));
        QCOMPARE(Cell(*db, 4, "CONSOMME"), QStringLiteral("4,44"));
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID = 6")).toInt(), 0);
        std::vector<std::uint32_t> rows;
        for (const TBatchChange& change : batch.Changes)
            rows.push_back(change.Row);
        // Reads the rows as the database now holds them; deleted wallet 6 comes back with Exists
        // false.
        const std::vector<TCurrentValues> now = TDataSetProvider::ReadCurrentValues(*connection, batch, rows);
        QCOMPARE(now.size(), size_t(3));
        for (const TCurrentValues& values : now) {
            // Find gives the batch change of a stored row, and original field 0 of that change is
            // the wallet's ID.
            const int id = batch.OriginalValue(*batch.Find(values.Row), 0).toInt();
            QCOMPARE(values.Exists, id != 6);
            if (id == 3)
                QCOMPARE(values.Values[3].value<TBcd>(), TBcd(333, 2)); // field 3 is PAYE
            if (id == 4)
                QCOMPARE(values.Values[4].value<TBcd>(), TBcd(444, 2)); // field 4 is CONSOMME
        }
    }

    void edgeAmountsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "0,00";
        QTest::newRow("minus a cent") << "-0,01";
        // Thirteen integer digits and two decimals, the whole numeric(15,2) range, positive and
        // negative.
        QTest::newRow("largest") << "9999999999999,99";
        QTest::newRow("most negative") << "-9999999999999,99";
    }
    void edgeAmountsRoundTrip()
    {
        QFETCH(QString, text);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWallets w(*db);
        w.DataSet.Open();
        w.Set(3, "SOLDE_ANTERIEUR", text);
        w.DataSet.ApplyUpdates(0);
        QCOMPARE(Cell(*db, 3, "SOLDE_ANTERIEUR"), text);
        TWallets again(*db);
        again.DataSet.Open();
        QVERIFY(again.DataSet.Locate(QStringLiteral("ID"), 3, {}));
        // A second dataset opened afresh, so the value comes from the database and not from the
        // first cache.
        QCOMPARE(again.DataSet.FieldByName(QStringLiteral("SOLDE_ANTERIEUR")).AsBCD(), *TBcd::Parse(text, 2, 15));
    }

    void amountsOutsideTheFieldAreRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("three decimals") << QVariant(QStringLiteral("1,005"));
        QTest::newRow("fourteen digits") << QVariant(QStringLiteral("12345678901234"));
        QTest::newRow("letters") << QVariant(QStringLiteral("abc"));
        // TBcd(1005, 3) is exactly 1,005: three decimals, refused like the text "1,005" rather
        // than rounded.
        QTest::newRow("exact but too precise") << QVariant::fromValue(TBcd(1005, 3));
    }
    void amountsOutsideTheFieldAreRefused()
    {
        QFETCH(QVariant, value);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWallets w(*db);
        w.DataSet.Open();
        QVERIFY(w.DataSet.Locate(QStringLiteral("ID"), 4, {}));
        const TBcd before = w.DataSet.FieldByName(QStringLiteral("PAYE")).AsBCD();
        w.DataSet.Edit();
        // The value is refused at SetValue; Post then writes nothing, and PAYE keeps the value it
        // had before.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, w.DataSet.FieldByName(QStringLiteral("PAYE")).SetValue(value));
        w.DataSet.Post();
        QCOMPARE(w.DataSet.FieldByName(QStringLiteral("PAYE")).AsBCD(), before);
        QCOMPARE(w.DataSet.ChangeCount(), 0);
    }

    void nullAmountsAreMatchedAndWritten()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // A condition on a loaded null must match a null: a plain equality with null would find no
        // row, and the update would be reported as not found.
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = null where ID = 6"));
        TWallets w(*db);
        w.DataSet.Open();
        w.Set(6, "PAYE", Amount("5"));
        // An invalid QVariant sets the field to null, and null is what gets written.
        w.Set(8, "CONSOMME", QVariant());
        QCOMPARE(w.DataSet.ApplyUpdates(0), 2);
        QCOMPARE(Cell(*db, 6, "PAYE"), QStringLiteral("5,00"));
        QCOMPARE(Cell(*db, 8, "CONSOMME"), QStringLiteral("<null>"));
    }

    void aRejectedChangeRollsBackTheWholeCommit()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // The trigger refuses any update whose new PAYE is 666 by raising E_REFUS.
        db->Execute(QStringLiteral(
            "create exception E_REFUS 'montant refusé';"
            "set term ^ ;"
            "create trigger PM_REFUS for PORTE_MONNAIE before update as begin"
            "  if (new.PAYE = 666) then exception E_REFUS; end^"
            "set term ; ^"
            "grant usage on exception E_REFUS to public;"));
        const QStringList before = Snapshot(*db);
        TWallets w(*db);
        w.DataSet.Open();
        w.Set(2, "PAYE", Amount("10"));
        w.Set(4, "PAYE", Amount("666"));
        w.Set(9, "CONSOMME", Amount("1"));
        w.DataSet.First();
        w.DataSet.Next();
        // The edit and the later deletion of the same wallet make one entry, which is why three
        // changes remain.
        w.DataSet.Delete(); // wallet 2: deleted after its edit
        try {
            // One refused row rolls back the whole transaction: wallet 2's deletion and wallet 9's
            // edit are not kept either, and the log keeps all three changes.
            w.DataSet.ApplyUpdates(0);
            QFAIL("the trigger's refusal was not reported");
        } catch (const EUpdateErrors& errors) {
            QCOMPARE(errors.Failures().size(), size_t(1));
            const TUpdateFailure& e = errors.Failures().front();
            QVERIFY2(e.Reason.contains(QStringLiteral("E_REFUS")) || e.Reason.contains(QStringLiteral("refusé")), qPrintable(e.Reason));
            QVERIFY(!e.Deleted);
            // Failure rows are stored rows, and column 0 is the ID, which picks out wallet 4.
            QCOMPARE(w.DataSet.StoredValue(e.Row, 0).toInt(), 4);
        }
        QCOMPARE(Snapshot(*db), before);
        QCOMPARE(w.DataSet.ChangeCount(), 3);

        // corrected, the same pending changes go through
        w.Set(4, "PAYE", Amount("66"));
        // Only wallet 4 was corrected; the same three pending changes are applied again.
        QCOMPARE(w.DataSet.ApplyUpdates(0), 3);
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID = 2")).toInt(), 0);
        QCOMPARE(Cell(*db, 4, "PAYE"), QStringLiteral("66,00"));
        QCOMPARE(Cell(*db, 9, "CONSOMME"), QStringLiteral("1,00"));
    }

    void aConcurrentChangeIsNeverOverwritten_data()
    {
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("update") << false;
        QTest::newRow("delete") << true;
    }
    void aConcurrentChangeIsNeverOverwritten()
    {
        QFETCH(bool, deleteIt);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWallets w(*db);
        w.DataSet.Open();
        w.Set(3, "CONSOMME", Amount("2"));
        if (deleteIt) {
            QVERIFY(w.DataSet.Locate(QStringLiteral("ID"), 5, {}));
            w.DataSet.Delete();
        } else {
            w.Set(5, "PAYE", Amount("20"));
        }
        auto other = db->ConnectAsDba();
        {
            TTransaction t(*other);
            // Between load and apply another user changes wallet 5's PAYE, so the condition on the
            // loaded values finds no row, whether the pending change is an update or a deletion.
            TStatement(t, QStringLiteral("update PORTE_MONNAIE set PAYE = 123.45 where ID = 5")).Execute();
            t.Commit();
        }
        const QStringList before = Snapshot(*db);
        try {
            w.DataSet.ApplyUpdates(0);
            QFAIL("the other user's change was overwritten");
        } catch (const EUpdateErrors& errors) {
            QCOMPARE(errors.Failures().size(), size_t(1));
            QCOMPARE(errors.Failures().front().Reason, DataSetTexts::RecordNotFound());
            QCOMPARE(errors.Failures().front().Deleted, deleteIt);
        }
        // Wallet 3's update is rolled back with the rest; the log keeps both changes.
        QCOMPARE(Snapshot(*db), before);
        QCOMPARE(Cell(*db, 5, "PAYE"), QStringLiteral("123,45"));
        QCOMPARE(w.DataSet.ChangeCount(), 2);
    }

    void aStatementThatFindsSeveralRowsIsRefused()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        // No key constraint: two rows share K = 1, so a statement keyed on K alone, as
        // upWhereKeyOnly makes it, hits both.
        db->Execute(QStringLiteral("create table TWIN (K integer, V numeric(15,2)); grant all on TWIN to client;"
                                   "insert into TWIN values (1, 1); insert into TWIN values (1, 1); insert into TWIN values (2, 5);"));
        TKeyedAmounts twin(*db, QStringLiteral("select K, V from TWIN order by K"), QStringLiteral("K"), QStringLiteral("V"),
                           TUpdateMode::upWhereKeyOnly);
        TClientDataSet& ds = twin.DataSet;
        ds.Open();
        // Last is the K = 2 row and First one of the K = 1 twins; only the twin's statement finds
        // two rows.
        ds.Last();
        ds.Edit();
        ds.FieldByName(QStringLiteral("V")).SetValue(Amount("6"));
        ds.Post();
        ds.First();
        ds.Edit();
        ds.FieldByName(QStringLiteral("V")).SetValue(Amount("9"));
        ds.Post();
        try {
            ds.ApplyUpdates(0);
            QFAIL("a statement that found two rows was accepted");
        } catch (const EUpdateErrors& errors) {
            QCOMPARE(errors.Failures().size(), size_t(1));
            QCOMPARE(errors.Failures().front().Reason, DataSetTexts::TooManyRecords());
        }
        // 1 + 1 + 5 = 7,00: nothing was written, not even the K = 2 change, which has no fault of
        // its own.
        QCOMPARE(db->Scalar(QStringLiteral("select sum(V) from TWIN")).value<TBcd>(), TBcd(700, 2));
    }

    void approximateAmountsAreKeyedOnTheKeyAlone()
    {
        // a base whose amounts are DOUBLE PRECISION: the loaded value is rounded to cents
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        // 0.1 + 0.2 in double precision is not exactly 0.3, yet it loads as 0,30; a condition V =
        // 0,30 would find no row, so one row written shows that V is left out of the conditions.
        db->Execute(QStringLiteral("create table DBL (ID integer primary key, V double precision); grant all on DBL to client;"
                                   "insert into DBL values (1, 0.1e0 + 0.2e0);"));
        TKeyedAmounts dbl(*db, QStringLiteral("select ID, V from DBL"), QStringLiteral("ID"), QStringLiteral("V"), TUpdateMode::upWhereChanged);
        TClientDataSet& ds = dbl.DataSet;
        ds.Open();
        QCOMPARE(ds.FieldByName(QStringLiteral("V")).AsBCD(), TBcd(30, 2));
        ds.Edit();
        ds.FieldByName(QStringLiteral("V")).SetValue(Amount("1.25"));
        ds.Post();
        QCOMPARE(ds.ApplyUpdates(0), 1);
        // The cast reads the double back as 1,25 at scale 2 for an exact comparison.
        QCOMPARE(db->Scalar(QStringLiteral("select cast(V as numeric(15,2)) from DBL")).value<TBcd>(), TBcd(125, 2));
    }

    void cancelUpdatesGivesEverythingBack()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWallets w(*db);
        w.DataSet.Open();
        const int count = w.DataSet.RecordCount();
        QVERIFY(w.DataSet.Locate(QStringLiteral("ID"), 2, {}));
        const QVariant paye = w.DataSet.FieldByName(QStringLiteral("PAYE")).Value();
        w.Set(2, "PAYE", Amount("77"));
        // Deleting the edited wallet removes it from the records: count - 1.
        w.DataSet.Delete();
        QCOMPARE(w.DataSet.RecordCount(), count - 1);
        // Undoes the edit and the deletion together: the wallet is back with its loaded PAYE.
        w.DataSet.CancelUpdates();
        QCOMPARE(w.DataSet.RecordCount(), count);
        QCOMPARE(w.DataSet.ChangeCount(), 0);
        QVERIFY(w.DataSet.Locate(QStringLiteral("ID"), 2, {}));
        QCOMPARE(w.DataSet.FieldByName(QStringLiteral("PAYE")).Value(), paye);
    }

    // A stop asked between two calls of the engine, where its cancel has nothing to stop, still
    // ends the work: nothing loaded, nothing written, the connection usable.
    void aStopBetweenTwoCallsEndsTheWork()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QStringList before = Snapshot(*db);
        TWallets w(*db);
        w.DataSet.Open();
        w.Set(2, "PAYE", Amount("10"));
        w.Set(3, "PAYE", Amount("11"));
        w.Set(4, "CONSOMME", Amount("12"));
        // a statement per change: after the first one, after the last one (before the commit)
        w.Provider.BlockWrites = 1;
        // nth 1 stops after the first statement and nth 3 after the last, before the commit;
        // either way nothing is committed and the log is untouched, and each pass starts from the
        // same three changes.
        for (int nth : {1, 3}) {
            std::atomic<bool> stop = false;
            try {
                // a block through a server, a statement alone in the process
                TSqlTrace at(StopAt(stop, db->IsServer() ? QStringLiteral("close cursor: 0 row(s)") : QStringLiteral("execute: 1 row(s)"), nth));
                // ApplyBatch is called directly with the stop flag; the only expected outcome is
                // an EFirebirdError marked as cancelled.
                TDataSetProvider::ApplyBatch(w.Provider.Connection(), w.Provider.MakeUpdateBatch(w.DataSet), {&stop});
                QFAIL(qPrintable(QStringLiteral("a stop after statement %1 was not heeded").arg(nth)));
            } catch (const EFirebirdError& e) {
                QVERIFY2(e.IsCancelled(), qPrintable(e.Message()));
            }
            QVERIFY(stop);
            // The database is compared with the snapshot taken before anything was written, after
            // each of the two stops.
            QCOMPARE(Snapshot(*db), before);
            QCOMPARE(w.DataSet.ChangeCount(), 3);
        }

        // the fetch stopped as soon as its cursor is open
        TRowLoader loader(w.DataSet.PersistentFieldDefs());
        {
            std::atomic<bool> stop = false;
            TSqlTrace at(StopAt(stop, QStringLiteral("open cursor"), 1));
            try {
                // Stopped right after the cursor opens, before any row is taken.
                w.Provider.Fill(loader, QString(), &stop);
                QFAIL("a stop during the fetch was not heeded");
            } catch (const EFirebirdError& e) {
                QVERIFY2(e.IsCancelled(), qPrintable(e.Message()));
            }
        }
        // Nothing was loaded: the loader's store holds no row.
        QCOMPARE(loader.Store().RowCount(), 0u);

        // the same connection goes on: the changes are written once
        QCOMPARE(w.DataSet.ApplyUpdates(0), 3);
        // After two stopped applies and a stopped fill, the same connection writes all three
        // changes, each once.
        QCOMPARE(Cell(*db, 3, "PAYE"), QStringLiteral("11,00"));
        QCOMPARE(Cell(*db, 4, "CONSOMME"), QStringLiteral("12,00"));
    }

    void misuseGetsTheLayersTexts()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWallets w(*db);
        try {
            w.DataSet.ApplyUpdates(0);
            QFAIL("applied a closed dataset");
        } catch (const EDatabaseError& e) {
            // The layer's French texts are compared word for word.
            QCOMPARE(e.Message(), QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données fermé"));
        }
        TClientDataSet unwired;
        try {
            unwired.Open();
            QFAIL("opened without provider");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Fournisseur de données ou paquet de données manquant"));
        }
        w.DataSet.Open();
        // In browse state, Append is refused, and so is SetValue without an Edit.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, w.DataSet.Append());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, w.DataSet.FieldByName(QStringLiteral("PAYE")).SetValue(Amount("1")));
        w.DataSet.Edit();
        // ID is cleared and then marked Required, so Post throws on the null ID; Cancel then drops
        // the whole edit, leaving nothing in the log.
        w.DataSet.FieldByName(QStringLiteral("NOM")).Clear();
        w.DataSet.FieldByName(QStringLiteral("ID")).Clear();
        w.DataSet.FieldByName(QStringLiteral("ID")).Required = true;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, w.DataSet.Post());
        w.DataSet.Cancel();
        QCOMPARE(w.DataSet.ChangeCount(), 0);

        // a statement that lacks a persistent field's column is refused and leaves it closed
        w.DataSet.Close();
        // This statement lacks NOM, SOLDE_ANTERIEUR and CONSOMME, which are persistent fields.
        w.Query.SQL = QStringLiteral("select ID, PAYE from PORTE_MONNAIE");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, w.DataSet.Open());
        QVERIFY(!w.DataSet.Active());
    }

    void recordStateFollowsTheChangeLog()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // Wallets 2 to 9 all start at PAYE 10,00, CONSOMME 5,00 and SOLDE_ANTERIEUR 1,00;
        // TBcd(1000, 2) in the checks below is 10,00.
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = 10, CONSOMME = 5, SOLDE_ANTERIEUR = 1 where ID between 2 and 9"));
        TWallets w(*db);
        TClientDataSet& ds = w.DataSet;
        ds.Open();
        // Created after Open, so its first count covers the loaded records.
        TPayeTotal total(ds);
        const int paye = ds.FieldByName(QStringLiteral("PAYE")).Index();
        const int conso = ds.FieldByName(QStringLiteral("CONSOMME")).Index();
        const int count = ds.RecordCount();
        QCOMPARE(ds.UpdateStatus(), TUpdateStatus::usUnmodified);

        w.Set(2, "PAYE", Amount("12.50"));
        // RecNo counts from 1; the record methods ending in At take an index from 0.
        const int rec2 = ds.RecNo() - 1;
        QCOMPARE(ds.UpdateStatus(), TUpdateStatus::usModified);
        QVERIFY(ds.FieldChangedAt(rec2, paye));
        QVERIFY(!ds.FieldChangedAt(rec2, conso));
        QVERIFY(ds.RowHasChange(rec2));
        QVERIFY(!ds.RowHasChange(rec2 + 1));
        total.Check();

        // an edit in progress is not in the log until it is posted
        QVERIFY(ds.Locate(QStringLiteral("ID"), 5, {}));
        const int rec5 = ds.RecNo() - 1;
        ds.Edit();
        ds.FieldByName(QStringLiteral("PAYE")).SetValue(Amount("1"));
        QCOMPARE(ds.UpdateStatus(), TUpdateStatus::usUnmodified);
        QVERIFY(!ds.RowHasChange(rec5));
        ds.Post();
        QCOMPARE(ds.UpdateStatus(), TUpdateStatus::usModified);
        QCOMPARE(ds.ModifiedCount(), 2);
        total.Check();
        // brought back to its loaded value: nothing left to write
        w.Set(5, "PAYE", Amount("10"));
        QVERIFY(!ds.RowHasChange(rec5));
        QVERIFY(!ds.FieldChangedAt(rec5, paye));
        // 10 was wallet 5's loaded PAYE, so its entry goes and ModifiedCount falls from 2 to 1.
        QCOMPARE(ds.ModifiedCount(), 1);
        total.Check();

        // a modified wallet and an unmodified one deleted
        QVERIFY(ds.Locate(QStringLiteral("ID"), 2, {}));
        // Deleting modified wallet 2 turns its entry into a deletion: modified 0, deleted 2 with
        // wallet 3, ChangeCount 2.
        ds.Delete();
        QVERIFY(ds.Locate(QStringLiteral("ID"), 3, {}));
        ds.Delete();
        QCOMPARE(ds.ModifiedCount(), 0);
        QCOMPARE(ds.DeletedCount(), 2);
        QCOMPARE(ds.ChangeCount(), 2);
        QCOMPARE(ds.RecordCount(), count - 2);
        total.Check();

        // RevertRecord: the posted change and the edit in progress both go
        w.Set(4, "PAYE", Amount("3"));
        w.Set(4, "CONSOMME", Amount("4"));
        ds.Edit();
        ds.FieldByName(QStringLiteral("SOLDE_ANTERIEUR")).SetValue(Amount("9"));
        QCOMPARE(ds.ModifiedCount(), 1);
        // Drops both the posted changes and the edit in progress, back to browse with the loaded
        // 10, 5 and 1.
        ds.RevertRecord();
        QCOMPARE(ds.State(), TDataSetState::dsBrowse);
        QCOMPARE(ds.FieldByName(QStringLiteral("PAYE")).AsBCD(), TBcd(1000, 2));
        QCOMPARE(ds.FieldByName(QStringLiteral("CONSOMME")).AsBCD(), TBcd(500, 2));
        QCOMPARE(ds.FieldByName(QStringLiteral("SOLDE_ANTERIEUR")).AsBCD(), TBcd(100, 2));
        QCOMPARE(ds.UpdateStatus(), TUpdateStatus::usUnmodified);
        QCOMPARE(ds.ModifiedCount(), 0);
        QCOMPARE(ds.DeletedCount(), 2);
        total.Check();
        // nothing to revert: the log is untouched
        const int logSignals = total.LogSignals;
        // Wallet 4 has no entry left, so no ChangeLogChanged is sent.
        ds.RevertRecord();
        QCOMPARE(total.LogSignals, logSignals);

        // what is left are the two deletions
        const QStringList before = Snapshot(*db);
        // Only the two deletions are written; wallet 4's PAYE is still 10,00 in the database.
        QCOMPARE(ds.ApplyUpdates(0), 2);
        QCOMPARE(ds.ChangeCount(), 0);
        QCOMPARE(ds.DeletedCount(), 0);
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID in (2, 3)")).toInt(), 0);
        QCOMPARE(Snapshot(*db).size(), before.size() - 2);
        QCOMPARE(Cell(*db, 4, "PAYE"), QStringLiteral("10,00"));
        total.Check();
    }

    void cancelUpdatesIsOneReset()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWallets w(*db);
        TClientDataSet& ds = w.DataSet;
        ds.Open();
        TPayeTotal total(ds);
        const int count = ds.RecordCount();
        w.Set(4, "PAYE", Amount("3"));
        QVERIFY(ds.Locate(QStringLiteral("ID"), 6, {}));
        ds.Delete();
        // Connected after the changes, so only CancelUpdates' own signals are counted: one reset
        // and no row signals.
        QSignalSpy resets(&ds, &TClientDataSet::Reset);
        QSignalSpy rows(&ds, &TClientDataSet::StoredRowChanged);
        ds.CancelUpdates();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(rows.count(), 0);
        QCOMPARE(ds.RecordCount(), count);
        QCOMPARE(ds.ModifiedCount() + ds.DeletedCount(), 0);
        // The deleted wallet 6 is live again.
        QVERIFY(ds.IsLiveRow(RowOf(ds, 6)));
        total.Check();
    }

    void aRequiredFieldLeftNullIsRefused()
    {
        // the edit buffer holds what was set; a required field not set is checked in the store
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = null where ID = 6"));
        TWallets w(*db);
        // Set before Open, on the defined field.
        w.DataSet.FieldByName(QStringLiteral("PAYE")).Required = true;
        w.DataSet.Open();
        QVERIFY(w.DataSet.Locate(QStringLiteral("ID"), 6, {}));
        w.DataSet.Edit();
        w.DataSet.FieldByName(QStringLiteral("CONSOMME")).SetValue(Amount("1"));
        // PAYE is null in the stored row and the edit does not set it, so Post throws; the
        // CONSOMME edit stays in the buffer, and once PAYE is set Post gives one change.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, w.DataSet.Post());
        w.DataSet.FieldByName(QStringLiteral("PAYE")).SetValue(Amount("2"));
        w.DataSet.Post();
        QCOMPARE(w.DataSet.ChangeCount(), 1);
    }

    void applyReportsEveryRefusal_data()
    {
        // 0 puts every change in one block, 1 gives a block per change, 2 gives blocks of two; the
        // failures must be the same for all three.
        QTest::addColumn<int>("blockWrites");
        QTest::newRow("one block") << 0;
        QTest::newRow("a block per change") << 1;
        QTest::newRow("blocks of two") << 2;
    }
    void applyReportsEveryRefusal()
    {
        QFETCH(int, blockWrites);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        db->Execute(QStringLiteral(
            "create exception E_REFUS 'montant refusé';"
            "set term ^ ;"
            "create trigger PM_REFUS for PORTE_MONNAIE before update as begin"
            "  if (new.PAYE = 666) then exception E_REFUS; end^"
            "set term ; ^"
            "grant usage on exception E_REFUS to public;"
            "update PORTE_MONNAIE set PAYE = 10 where ID between 2 and 9;"));
        // Every wallet from 2 to 9 now has PAYE 10, the value its conditions will use.
        TWallets w(*db);
        w.Provider.BlockWrites = blockWrites;
        TClientDataSet& ds = w.DataSet;
        ds.Open();
        w.Set(2, "PAYE", Amount("11"));    // written
        w.Set(3, "PAYE", Amount("666"));   // refused by the trigger
        QVERIFY(ds.Locate(QStringLiteral("ID"), 4, {}));
        ds.Delete();                       // changed meanwhile: not found
        w.Set(5, "PAYE", Amount("20"));    // changed meanwhile: not found
        w.Set(7, "CONSOMME", Amount("1")); // written
        w.Set(8, "PAYE", Amount("666"));   // refused by the trigger
        // Wallets 4 and 5 get PAYE 12 after loading, so neither the deletion of 4 nor the update
        // of 5 finds its row.
        Meanwhile(*db, QStringLiteral("update PORTE_MONNAIE set PAYE = 12 where ID in (4, 5)"));
        const QStringList before = Snapshot(*db);
        try {
            ds.ApplyUpdates(0);
            QFAIL("refused changes were not reported");
        } catch (const EUpdateErrors& errors) {
            const std::vector<TUpdateFailure>& f = errors.Failures();
            // Four failures in stored row order, wallets 3, 4, 5 and 8. Wallets 2 and 7 raise none
            // but are rolled back with the rest, which is why ChangeCount stays 6.
            QCOMPARE(f.size(), size_t(4));
            const int id = ds.FieldByName(QStringLiteral("ID")).Index();
            const int ids[] = {3, 4, 5, 8};
            const TUpdateFailureKind kinds[] = {TUpdateFailureKind::Rejected, TUpdateFailureKind::NotFound, TUpdateFailureKind::NotFound,
                                                TUpdateFailureKind::Rejected};
            for (size_t i = 0; i < f.size(); ++i) {
                QCOMPARE(ds.OriginalValue(f[i].Row, id).toInt(), ids[i]);
                QCOMPARE(f[i].Row, RowOf(ds, ids[i]));
                QCOMPARE(f[i].Kind, kinds[i]);
                QCOMPARE(f[i].Deleted, ids[i] == 4);
            }
            QVERIFY2(f[0].Reason.contains(QStringLiteral("E_REFUS")), qPrintable(f[0].Reason));
            QCOMPARE(f[1].Reason, DataSetTexts::RecordNotFound());
            // the refusals leave the dataset as it was: the deleted row's loaded values, the updated one's edits
            QCOMPARE(ds.OriginalValue(f[1].Row, ds.FieldByName(QStringLiteral("PAYE")).Index()).value<TBcd>(), TBcd(1000, 2));
            QCOMPARE(ds.StoredValue(f[2].Row, ds.FieldByName(QStringLiteral("PAYE")).Index()).value<TBcd>(), TBcd(2000, 2));
            // the message counts them and names the first ones
            const QString message = errors.Message();
            // The message counts all four but names only the first three: wallet 8 is absent.
            QVERIFY2(message.startsWith(QStringLiteral("4 modifications ont été refusées")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("ID = 3 : ")) && message.contains(QStringLiteral("ID = 4 (suppression) : "))
                         && message.contains(QStringLiteral("ID = 5 : ")) && !message.contains(QStringLiteral("ID = 8")),
                     qPrintable(message));
        }
        QCOMPARE(Snapshot(*db), before);
        QCOMPARE(ds.ChangeCount(), 6);
        QCOMPARE(ds.DeletedCount(), 1);
    }

    void manyChangesGoInAFewStatements()
    {
        // 3,000 changes of four shapes (an amount written over one or over null, a row with
        // one or with null deleted), loaded in the reverse order of their keys: through a server, a few
        // statements within the engine's limits (an update takes two of a statement's 255
        // contexts); in the process, each change alone but one prepare a shape; either way each
        // change written exactly, in the order of the keys
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        // MANY_LOG, filled by the trigger, records the order of the writes.
        MakeMany(*db);
        // Loaded in descending order, so the stored rows run against the keys, yet the writes must
        // follow the keys, as the MANY_LOG self-join checks.
        TKeyedAmounts many(*db, QStringLiteral("select K, V from MANY order by K desc"), QStringLiteral("K"), QStringLiteral("V"),
                           TUpdateMode::upWhereChanged);
        TClientDataSet& ds = many.DataSet;
        ds.Open();
        QCOMPARE(ds.RecordCount(), 3000);
        qint64 units = 0;
        for (int k = 1; k <= 3000; ++k) {
            QVERIFY(ds.Locate(QStringLiteral("K"), k, {}));
            // Every tenth key is deleted: 300 deletions and 2,700 updates. Multiples of 7 hold
            // null, so k = 70 is a null row deleted and k = 14 a null row written over.
            if (k % 10 == 0) {
                ds.Delete();
                continue;
            }
            ds.Edit();
            ds.FieldByName(QStringLiteral("V")).SetValue(QVariant::fromValue(ManyAmount(k)));
            ds.Post();
            // Deleted keys add nothing, so the final sum(V) must equal units exactly.
            units += ManyAmount(k).Units();
        }
        TSqlTrace trace;
        QCOMPARE(ds.ApplyUpdates(0), 3000);
        const int blocks = trace.Count(QStringLiteral("open cursor in"));
        if (db->IsServer()) {
            // No more than 60 blocks, that is at least 50 changes a block on average, and no
            // statement run alone.
            QVERIFY2(blocks >= 1 && blocks <= 3000 / 50, qPrintable(QString::number(blocks)));
            QCOMPARE(trace.Count(QStringLiteral("execute: ")), 0);
        } else {
            // In the process there is no block: 3,000 single executes and one prepare for each of
            // the four shapes.
            QCOMPARE(blocks, 0);
            QCOMPARE(trace.Count(QStringLiteral("execute: ")), 3000);
            // an update over a value or over null, a deletion of either
            QCOMPARE(trace.Count(QStringLiteral("prepare in")), 4);
        }
        QCOMPARE(trace.Count(QStringLiteral("commit in")), 1);
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from MANY")).toInt(), 2700);
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from MANY where mod(K, 10) = 0")).toInt(), 0);
        QCOMPARE(db->Scalar(QStringLiteral("select sum(V) from MANY")).value<TBcd>(), TBcd(units, 2));
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from MANY_LOG")).toInt(), 3000);
        // No consecutive pair in the log has a falling K: the writes went in ascending key order.
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from MANY_LOG a join MANY_LOG b on b.N = a.N + 1 where b.K < a.K")).toInt(), 0);
    }

    void valuesAreReadBackAChunkOfKeysAtATime()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        MakeMany(*db);
        TKeyedAmounts many(*db, QStringLiteral("select K, V from MANY"), QStringLiteral("K"), QStringLiteral("V"),
                           TUpdateMode::upWhereChanged);
        TClientDataSet& ds = many.DataSet;
        ds.Open();
        // 1,201 keys changed, so the read-back has more than one chunk to go through.
        for (int k = 1; k <= 1201; ++k) {
            QVERIFY(ds.Locate(QStringLiteral("K"), k, {}));
            ds.Edit();
            ds.FieldByName(QStringLiteral("V")).SetValue(QVariant::fromValue(ManyAmount(k)));
            ds.Post();
        }
        // Keys 600 to 610 get 0.01 * K: K = 605 becomes 6,05, which is TBcd(605, 2).
        Meanwhile(*db, QStringLiteral("update MANY set V = 0.01 * K where K between 600 and 610"));
        Meanwhile(*db, QStringLiteral("delete from MANY where K in (1, 700, 1201)"));
        const TUpdateBatch batch = many.Provider.MakeUpdateBatch(ds);
        std::vector<std::uint32_t> rows;
        for (const TBatchChange& change : batch.Changes)
            rows.push_back(change.Row);
        std::vector<TCurrentValues> now;
        {
            TSqlTrace trace;
            now = TDataSetProvider::ReadCurrentValues(many.Provider.Connection(), batch, rows);
            // 1,201 keys: three statements, not one per wallet
            QCOMPARE(trace.Count(QStringLiteral("open cursor in")), 3);
            QCOMPARE(trace.Count(QStringLiteral("prepare in")), 1);
        }
        QCOMPARE(now.size(), rows.size());
        for (size_t r = 0; r < now.size(); ++r) {
            QCOMPARE(now[r].Row, rows[r]);
            const int k = batch.OriginalValue(*batch.Find(rows[r]), 0).toInt();
            // Keys 1, 700 and 1201 were deleted meanwhile and come back with Exists false.
            QCOMPARE(now[r].Exists, k != 1 && k != 700 && k != 1201);
            if (!now[r].Exists)
                continue;
            // The branches: keys changed meanwhile, multiples of 7 still null, and the rest at
            // their loaded k * 1.25, so k = 4 gives 5,00, that is TBcd(500, 2).
            const QVariant v = now[r].Values[1];
            if (k >= 600 && k <= 610)
                QCOMPARE(v.value<TBcd>(), TBcd(k, 2));
            else if (k % 7 == 0)
                QVERIFY(!v.isValid());
            else
                QCOMPARE(v.value<TBcd>(), TBcd(k * 125, 2));
        }
    }

    void heldRowsCostOneTimeOut()
    {
        // Another workstation holds four of the wallets: all four are reported held after one
        // wait, not one wait each, and nothing is written.
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QStringList before = Snapshot(*db);
        TWallets w(*db);
        constexpr int TimeOut = 2;
        // A 2 s lock time-out, so four waits in a row would take about 8 s.
        w.Provider.LockTimeout = TimeOut;
        w.DataSet.Open();
        for (int id = 2; id <= 9; ++id)
            w.Set(id, "PAYE", Amount("31"));
        auto other = db->Connect();
        TTransaction holder(*other);
        // PAYE = PAYE locks wallets 3, 5, 7 and 9 without changing them, and the transaction stays
        // open until the rollback.
        TStatement(holder, QStringLiteral("update PORTE_MONNAIE set PAYE = PAYE where ID in (3, 5, 7, 9)")).Execute();
        QElapsedTimer clock;
        clock.start();
        try {
            w.DataSet.ApplyUpdates(0);
            QFAIL("the held wallets were not reported");
        } catch (const EUpdateErrors& errors) {
            QList<int> held;
            for (const TUpdateFailure& failure : errors.Failures()) {
                QCOMPARE(failure.Kind, TUpdateFailureKind::Locked);
                held.append(w.DataSet.OriginalValue(failure.Row, 0).toInt());
            }
            QCOMPARE(held, (QList<int>{3, 5, 7, 9}));
        }
        const qint64 waited = clock.elapsed();
        // Under 6 s for the four held wallets, where a wait for each would take about 8 s.
        QVERIFY2(waited < 3 * TimeOut * 1000, qPrintable(QStringLiteral("%1 ms for four held wallets").arg(waited)));
        holder.Rollback();
        QCOMPARE(Snapshot(*db), before);
        // After the rollback, all eight changes are still pending and now written.
        QCOMPARE(w.DataSet.ChangeCount(), 8);
        QCOMPARE(w.DataSet.ApplyUpdates(0), 8);
        QCOMPARE(Cell(*db, 9, "PAYE"), QStringLiteral("31,00"));
    }

    void crossedWritersNeverWaitOnEachOther()
    {
        // Two workstations correct the same wallets, each having loaded them in the opposite
        // order, and start at the same instant (a third transaction held them all until then):
        // one writes all of them, the other is refused all of them, and neither waits out its
        // lock time-out.
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        constexpr int TimeOut = 10;
        TWallets a(*db), b(*db);
        // b loads the wallets in descending ID, the opposite order to a.
        b.Query.SQL = WalletSql + QStringLiteral(" desc");
        a.Provider.LockTimeout = b.Provider.LockTimeout = TimeOut;
        a.DataSet.Open();
        b.DataSet.Open();
        for (int id = 2; id <= 9; ++id) {
            a.Set(id, "PAYE", Amount("11"));
            b.Set(id, "PAYE", Amount("22"));
        }
        const TUpdateBatch batches[2] = {a.Provider.MakeUpdateBatch(a.DataSet), b.Provider.MakeUpdateBatch(b.DataSet)};
        TSQLConnection* connections[2] = {a.Connection.get(), b.Connection.get()};
        auto other = db->Connect();
        TTransaction holder(*other);
        // The holder locks wallets 2 to 9, so both writers start and then wait behind it.
        TStatement(holder, QStringLiteral("update PORTE_MONNAIE set PAYE = PAYE where ID between 2 and 9")).Execute();

        int written[2] = {-1, -1};
        size_t refused[2] = {0, 0};
        QString failure[2];
        std::vector<std::thread> writers;
        for (int i = 0; i < 2; ++i)
            writers.emplace_back([&, i] {
                try {
                    written[i] = TDataSetProvider::ApplyBatch(*connections[i], batches[i]);
                } catch (const EUpdateErrors& errors) {
                    refused[i] = errors.Failures().size();
                } catch (const std::exception& e) {
                    failure[i] = QString::fromUtf8(e.what());
                }
            });
        // Half a second lets both threads reach the locks before the rollback releases them
        // together.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        QElapsedTimer clock;
        clock.start();
        holder.Rollback();
        for (std::thread& writer : writers)
            writer.join();
        const qint64 took = clock.elapsed();
        QVERIFY2(failure[0].isEmpty() && failure[1].isEmpty(), qPrintable(failure[0] + failure[1]));
        // Exactly one writer must write all eight; the other must end in EUpdateErrors with eight
        // refusals, written left at -1.
        const int winner = written[0] == 8 ? 0 : 1;
        QCOMPARE(written[winner], 8);
        QCOMPARE(written[1 - winner], -1);
        QCOMPARE(refused[1 - winner], size_t(8));
        for (int id = 2; id <= 9; ++id)
            QCOMPARE(Cell(*db, id, "PAYE"), winner == 0 ? QStringLiteral("11,00") : QStringLiteral("22,00"));
        // Under 10 s: the refused writer did not wait out its lock time-out.
        QVERIFY2(took < TimeOut * 1000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    }

    // A grid whose columns name fields made from the statement: reopened on another statement,
    // the fields are made anew (in another order) and each column shows its own again.
    void gridColumnsFollowTheFieldsOfEachStatement()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = 12.5 where ID = 2"));
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = 7 where ID = 3"));
        const std::unique_ptr<TSQLConnection> connection = db->Connect();
        TSQLQuery query;
        query.SQLConnection = connection.get();
        TDataSetProvider provider;
        provider.DataSet = &query;
        TClientDataSet ds;
        ds.SetProvider(&provider);
        TDataSource source;
        source.SetDataSet(&ds);
        TDBGridModel grid;
        grid.SetDataSource(&source);
        // Columns name fields, not positions; the second statement puts PAYE at index 1 and ID at
        // index 3, so each column must find its field by name again.
        grid.SetColumns({{QStringLiteral("PAYE"), QStringLiteral("Payé")}, {QStringLiteral("ID"), QStringLiteral("Id")}});
        const auto shown = [&grid](int column) { return grid.data(grid.index(0, column), Qt::DisplayRole).toString(); };

        query.SQL = QStringLiteral("select ID, PAYE from PORTE_MONNAIE where ID = 2");
        ds.Open();
        QCOMPARE(shown(0), QStringLiteral("12,50"));
        QCOMPARE(shown(1), QStringLiteral("2"));
        ds.Close();
        query.SQL = QStringLiteral("select CONSOMME, PAYE, SOLDE_ANTERIEUR, ID from PORTE_MONNAIE where ID = 3");
        ds.Open();
        QCOMPARE(shown(0), QStringLiteral("7,00"));
        QCOMPARE(shown(1), QStringLiteral("3"));
    }

    void conflictsAreSettledRowByRow()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = 10, CONSOMME = 5, SOLDE_ANTERIEUR = 1 where ID between 2 and 9"));
        TWallets w(*db);
        TClientDataSet& ds = w.DataSet;
        ds.Open();
        // in an order of their own, so that a wallet coming back has its place to find
        ds.AddIndex(QStringLiteral("BYNOM"), QStringLiteral("NOM"), TIndexOption::ixDescending);
        // Descending by NOM, so a wallet that comes back must be put in its place in that order.
        ds.SetIndexName(QStringLiteral("BYNOM"));
        TDataSource source;
        source.SetDataSet(&ds);
        TDBGridModel grid;
        grid.SetDataSource(&source);
        // The tester checks every signal of the grid model as rows leave and come back.
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TPayeTotal total(ds);
        const int count = ds.RecordCount();
        const int paye = ds.FieldByName(QStringLiteral("PAYE")).Index();
        const int conso = ds.FieldByName(QStringLiteral("CONSOMME")).Index();

        w.Set(3, "PAYE", Amount("1"));      // someone else changes it too: rebased
        w.Set(4, "PAYE", Amount("2"));      // someone else changes it too: given up
        QVERIFY(ds.Locate(QStringLiteral("ID"), 6, {}));
        ds.Delete();                        // someone else changes it: given up, it comes back
        w.Set(7, "CONSOMME", Amount("2")); // someone else deletes it
        QVERIFY(ds.Locate(QStringLiteral("ID"), 8, {}));
        ds.Delete();                        // someone else deletes it too
        w.Set(9, "PAYE", Amount("3"));      // no conflict
        Meanwhile(*db, QStringLiteral("update PORTE_MONNAIE set PAYE = 42, CONSOMME = 7 where ID = 3"));
        Meanwhile(*db, QStringLiteral("update PORTE_MONNAIE set PAYE = 9 where ID = 4"));
        Meanwhile(*db, QStringLiteral("update PORTE_MONNAIE set PAYE = 11 where ID = 6"));
        Meanwhile(*db, QStringLiteral("delete from PORTE_MONNAIE where ID in (7, 8)"));

        std::vector<std::uint32_t> rows;
        try {
            ds.ApplyUpdates(0);
            QFAIL("the conflicts were not reported");
        } catch (const EUpdateErrors& errors) {
            for (const TUpdateFailure& failure : errors.Failures())
                rows.push_back(failure.Row);
        }
        // The failures come in stored row order for wallets 3, 4, 6, 7 and 8; wallet 9 went
        // through, but the rollback leaves it pending.
        const std::vector<std::uint32_t> expected{RowOf(ds, 3), RowOf(ds, 4), RowOf(ds, 6), RowOf(ds, 7), RowOf(ds, 8)};
        QCOMPARE(rows, expected);
        // Read from a fresh batch: wallets 3, 4 and 6 still exist, while 7 and 8 were deleted.
        const std::vector<TCurrentValues> now = TDataSetProvider::ReadCurrentValues(w.Provider.Connection(), w.Provider.MakeUpdateBatch(ds), rows);
        QCOMPARE(now.size(), rows.size());
        QCOMPARE(now[0].Row, rows[0]);
        QVERIFY(now[0].Exists && now[1].Exists && now[2].Exists);
        QVERIFY(!now[3].Exists && !now[4].Exists);
        QCOMPARE(now[0].Values[size_t(paye)].value<TBcd>(), TBcd(4200, 2));
        QCOMPARE(now[0].Values[size_t(conso)].value<TBcd>(), TBcd(700, 2));
        // ID is in no update, so it is not read back and stays invalid.
        QVERIFY(!now[0].Values[size_t(ds.FieldByName(QStringLiteral("ID")).Index())].isValid()); // not written by updates

        QSignalSpy changed(&ds, &TClientDataSet::RecordChanged);
        QSignalSpy inserted(&ds, &TClientDataSet::RecordInserted);
        QSignalSpy removed(&ds, &TClientDataSet::RecordRemoved);

        // rebased: the operator's amount stays, the other one shows what was read
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.RebaseChange(RowOf(ds, 2), now[0].Values));
        // Wallet 2 has no pending change, so rebasing it throws. Wallet 3 keeps the operator's
        // PAYE 1,00, takes CONSOMME 7,00 from the database, and 42,00 becomes the original PAYE
        // the next apply will check.
        ds.RebaseChange(rows[0], now[0].Values);
        QVERIFY(ds.Locate(QStringLiteral("ID"), 3, {}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toInt(), ds.RecNo() - 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("PAYE")).AsBCD(), TBcd(100, 2));
        QCOMPARE(ds.FieldByName(QStringLiteral("CONSOMME")).AsBCD(), TBcd(700, 2));
        QVERIFY(ds.FieldChangedAt(ds.RecNo() - 1, paye));
        QVERIFY(!ds.FieldChangedAt(ds.RecNo() - 1, conso));
        QCOMPARE(ds.OriginalValue(rows[0], paye).value<TBcd>(), TBcd(4200, 2));
        total.Check();

        // given up: the wallet shows what was read, with nothing to write
        ds.DiscardChange(rows[1], now[1].Values);
        // Wallet 4 is given up: its PAYE becomes the 9,00 read, and its entry is dropped.
        QVERIFY(ds.Locate(QStringLiteral("ID"), 4, {}));
        QCOMPARE(changed.last().at(0).toInt(), ds.RecNo() - 1);
        QCOMPARE(ds.FieldByName(QStringLiteral("PAYE")).AsBCD(), TBcd(900, 2));
        QVERIFY(!ds.RowHasChange(ds.RecNo() - 1));
        total.Check();

        // a deletion given up: the wallet comes back where the order puts it
        QVERIFY(ds.Locate(QStringLiteral("ID"), 5, {}));
        const std::uint32_t current = ds.RowAt(ds.RecNo() - 1);
        // Giving up wallet 6's deletion brings it back, one insertion, and the count is only count
        // - 1 because wallet 8 is still deleted.
        ds.DiscardChange(rows[2], now[2].Values);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(ds.RecordCount(), count - 1);
        QCOMPARE(ds.RowAt(ds.RecNo() - 1), current); // the cursor stays on its wallet
        QCOMPARE(grid.rowCount(), ds.RecordCount());
        QVERIFY(ds.IsLiveRow(rows[2]));
        total.Check();

        // deleted by someone else: the wallet leaves the records
        ds.ForgetRow(rows[3]);
        // Wallet 7 was still a record, since it was only edited, so forgetting it removes one.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(ds.RecordCount(), count - 2);
        QCOMPARE(ds.RowAt(ds.RecNo() - 1), current);
        QVERIFY(!ds.IsLiveRow(rows[3]));
        // Wallet 8 was already deleted from the records, so forgetting it sends no removal.
        ds.ForgetRow(rows[4]);
        QCOMPARE(removed.count(), 1); // it was no record any more
        QCOMPARE(ds.RecordCount(), count - 2);
        QCOMPARE(grid.rowCount(), ds.RecordCount());
        QVERIFY(!ds.Locate(QStringLiteral("ID"), 7, {}));
        // Left in the log: wallet 3, rebased, and wallet 9.
        QCOMPARE(ds.ChangeCount(), 2);
        total.Check();

        // the records are in the order a fresh sort gives
        const QList<int> order = Ids(ds);
        // Clearing and setting the index again sorts from scratch; the result must equal the order
        // kept as rows came and went.
        ds.SetIndexName(QString());
        ds.SetIndexName(QStringLiteral("BYNOM"));
        QCOMPARE(Ids(ds), order);
        QVERIFY(ds.Locate(QStringLiteral("ID"), 6, {}));
        QCOMPARE(ds.FieldByName(QStringLiteral("PAYE")).AsBCD(), TBcd(1100, 2));

        // what is left goes through
        QCOMPARE(ds.ApplyUpdates(0), 2);
        // Two writes, wallets 3 and 9: 3 keeps the other user's CONSOMME 7,00 with the operator's
        // PAYE.
        QCOMPARE(Cell(*db, 3, "PAYE"), QStringLiteral("1,00"));
        QCOMPARE(Cell(*db, 3, "CONSOMME"), QStringLiteral("7,00"));
        QCOMPARE(Cell(*db, 4, "PAYE"), QStringLiteral("9,00"));
        QCOMPARE(Cell(*db, 6, "PAYE"), QStringLiteral("11,00"));
        QCOMPARE(Cell(*db, 9, "PAYE"), QStringLiteral("3,00"));
        QCOMPARE(ds.ChangeCount(), 0);
        total.Check();
    }

    void rowsAreFoundWhereverTheyStand()
    {
        // an edited key leaves its record out of the index's order; a filter hides records
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWallets w(*db);
        TClientDataSet& ds = w.DataSet;
        ds.Open();
        ds.AddIndex(QStringLiteral("BYPAYE"), QStringLiteral("PAYE"), {});
        ds.SetIndexName(QStringLiteral("BYPAYE"));
        TPayeTotal total(ds);
        // 99999 makes wallet 3 the largest PAYE, so the rebase below must find it by its stored
        // row wherever it stands.
        w.Set(3, "PAYE", Amount("99999"));
        const std::uint32_t row3 = RowOf(ds, 3);
        std::vector<QVariant> current(size_t(ds.FieldCount()));
        for (const char* name : {"SOLDE_ANTERIEUR", "PAYE", "CONSOMME"})
            current[size_t(ds.FieldByName(QLatin1String(name)).Index())] = Amount("5");
        QSignalSpy changed(&ds, &TClientDataSet::RecordChanged);
        // Every amount is set to 5 and the other fields are left invalid; RecordChanged must name
        // the record that holds row3.
        ds.RebaseChange(row3, current);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ds.RowAt(changed.last().at(0).toInt()), row3);
        total.Check();

        w.Set(5, "CONSOMME", Amount("3"));
        QVERIFY(ds.Locate(QStringLiteral("ID"), 6, {}));
        ds.Delete();
        // The filter hides wallets 5 and 6: forgetting one and bringing back the other send no
        // record signal and leave the count as it was.
        ds.SetFilter(QStringLiteral("ID <> 5 and ID <> 6"));
        ds.SetFiltered(true);
        const int count = ds.RecordCount();
        QSignalSpy removed(&ds, &TClientDataSet::RecordRemoved);
        QSignalSpy inserted(&ds, &TClientDataSet::RecordInserted);
        ds.ForgetRow(RowOf(ds, 5));
        ds.DiscardChange(RowOf(ds, 6), current);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(ds.RecordCount(), count);
        QVERIFY(!ds.IsLiveRow(RowOf(ds, 5)));
        QVERIFY(ds.IsLiveRow(RowOf(ds, 6)));
        // The one change left is wallet 3's rebased edit.
        QCOMPARE(ds.ChangeCount(), 1);
        ds.SetFiltered(false);
        QVERIFY(ds.Locate(QStringLiteral("ID"), 6, {}));
        QVERIFY(!ds.Locate(QStringLiteral("ID"), 5, {}));
    }

    void updateTableIsTheFirstAfterFrom()
    {
        // Leading spaces, aliases and joins are skipped to the first table after FROM; a quoted
        // name loses its quotes and keeps its case.
        QCOMPARE(TDataSetProvider::UpdateTableName(QStringLiteral(" select pm.id from PORTE_MONNAIE pm  join INDIVIDU i on x")), QStringLiteral("PORTE_MONNAIE"));
        QCOMPARE(TDataSetProvider::UpdateTableName(QStringLiteral("SELECT * FROM \"Mixed Case\" m")), QStringLiteral("Mixed Case"));
    }
};

TERVANE_TEST_MAIN(TestDataSet)
#include "tst_dataset.moc"
