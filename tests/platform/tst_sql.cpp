// The Firebird client layer against real databases, embedded and through the server.
#include "testsupport/SqlTrace.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestPrefix.h"
#include "platform/values/Bcd.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"
#include "platform/text/Win1252.h"
#include "platform/paths/WindowsPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <atomic>
#include <ibase.h>
#include <mutex>
#include <thread>

namespace {

// Schema for the tests that write their own rows. ID is a 32-bit integer, AMOUNT keeps two
// decimals within 15 digits, and TXT holds at most 250 characters. Those three limits are the ones
// parametersRefuseWhatTheyCannotHold crosses. The grant lets the client account read and write T.
const char* const Table = "create table T (ID integer primary key, AMOUNT numeric(15,2), TXT varchar(250));"
                          "grant all on T to client;";

// Runs for minutes unless something stops it.
const char* const LongExecute = "execute block as declare n bigint = 0; begin while (n < 4000000000) do n = n + 1; end";
// The single suspend comes after the loop, so the first call that produces a row is the one that
// runs long. LongExecute has no cursor and keeps Execute busy instead.
const char* const LongSelect = "execute block returns (N bigint) as begin N = 0; while (N < 4000000000) do N = N + 1; suspend; end";

// Joins two texts around one NUL character. This is the input the client layer must refuse before
// anything reaches the engine.
QString NulText(const QString& before, const QString& after)
{
    return before + QChar(0) + after;
}

// Calls `interrupt` from another thread, again and again, from the moment `Started` is set
// until `Finished` is: a request that lands between two calls of the client has nothing to
// stop. What the calls throw is kept in `Failures`.
class TInterrupter {
public:
    // The thread starts here, in the member initializer, and runs the lambda at once. It reads
    // Started, Finished, FFailuresLock and FFailures, which are declared before FThread and so are
    // constructed first. FThread must stay the last member.
    explicit TInterrupter(std::function<void()> interrupt)
        : FThread([this, interrupt = std::move(interrupt)] {
              // The loop polls every 200 ms, so Stop may wait up to one sleep plus one interrupt
              // call before the join returns.
              while (!Finished) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  // Finished is checked again after the sleep, so no interrupt is sent once Stop
                  // has been asked for.
                  if (Started && !Finished) {
                      // A throwing interrupt is recorded, not propagated, because an exception
                      // leaving a thread's function calls std::terminate. Only std::exception and
                      // types derived from it are caught.
                      try {
                          interrupt();
                      } catch (const std::exception& e) {
                          const std::lock_guard lock(FFailuresLock);
                          FFailures.append(QString::fromUtf8(e.what()));
                      }
                  }
              }
          })
    {
    }
    // Returns a copy taken under the lock, so it can be read while the thread may still append.
    QStringList Failures()
    {
        const std::lock_guard lock(FFailuresLock);
        return FFailures;
    }
    // Stopping in the destructor joins the thread even when a QFAIL or QVERIFY returns early from
    // the slot. A std::thread that is still joinable would end the program in its own destructor.
    ~TInterrupter() { Stop(); }
    // Can be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call only sets the flag.
    void Stop()
    {
        Finished = true;
        if (FThread.joinable())
            FThread.join();
    }
    // Set by the test just before the call that is to be interrupted; until then the thread only
    // sleeps.
    std::atomic<bool> Started = false;
    std::atomic<bool> Finished = false;

private:
    std::mutex FFailuresLock;
    QStringList FFailures;
    std::thread FThread;
};

} // namespace

// Slots that need T run the Table script on Empty content. Slots that need PORTE_MONNAIE, INDIVIDU
// or SERVICE ask for Demo content. parameterLines needs no database at all.
class TestSql : public QObject {
    Q_OBJECT
private slots:
    // Writes five amounts and two texts through parameters and reads them back. Each amount is
    // compared both as the decoded value and as the raw scaled integer.
    void amountsAndTextRoundTripExactly()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        db->Execute(QLatin1String(Table));
        QByteArray bytes;
        for (int b = 0x20; b <= 0xFF; ++b)
            bytes.append(char(b));
        // Every byte from 0x20 to 0xFF, decoded as Windows-1252, becomes one string. Row 0 carries
        // it, so each of those characters has to survive the round trip.
        const QString allText = Win1252::Decode(bytes);
        // TBcd(units, scale) stands for units / 10^scale, so TBcd(1005, 2) is 10.05 and TBcd(-1,
        // 2) is -0.01. The two 15-digit values are the largest magnitudes numeric(15,2) holds.
        const QList<TBcd> amounts = {TBcd(0, 2), TBcd(-1, 2), TBcd(999999999999999, 2), TBcd(-999999999999999, 2), TBcd(1005, 2)};

        auto connection = db->Connect();
        {
            // The write transaction is committed inside its own scope; the rows are then read in a
            // second transaction on the same connection.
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
        // Column metadata is available after prepare, before Open: kind Decimal with scale 2,
        // matching numeric(15,2).
        QCOMPARE(select.Column(0).Kind, TSqlKind::Decimal);
        QCOMPARE(select.Column(0).Scale, 2);
        select.Open();
        // Rows come back in ID order, which is the order of amounts, so each fetch is compared
        // with the list entry at the same index.
        for (const TBcd& expected : amounts) {
            QVERIFY(select.Fetch());
            QCOMPARE(select.Value(0).value<TBcd>(), expected);
            // Int64 returns the unscaled integer: 10.05 reads as 1005, the same as
            // expected.Units().
            QCOMPARE(select.Int64(0), expected.Units());
        }
        // A sixth Fetch must return false, since exactly five rows were inserted.
        QVERIFY(!select.Fetch());
        select.CloseCursor();
        QCOMPARE(db->Scalar(QStringLiteral("select TXT from T where ID = 0")).toString(), allText);
        // The engine's own text for row 2 confirms the scale: 999999999999999 units at scale 2
        // cast to 9999999999999.99, with thirteen digits before the point.
        QCOMPARE(db->Scalar(QStringLiteral("select cast(AMOUNT as varchar(30)) from T where ID = 2")).toString(), QStringLiteral("9999999999999.99"));
    }

    void parametersRefuseWhatTheyCannotHold_data()
    {
        QTest::addColumn<int>("param");
        QTest::addColumn<QVariant>("value");
        // Scale 3 cannot be stored at scale 2 without losing its last digit, since 1.005 has no
        // exact value with two decimals.
        QTest::newRow("three decimals") << 1 << QVariant::fromValue(TBcd(1005, 3));
        QTest::newRow("text not a number") << 1 << QVariant(QStringLiteral("douze"));
        // 2^40 = 1099511627776, which exceeds the 32-bit ID column.
        QTest::newRow("integer overflow") << 0 << QVariant(qlonglong(1) << 40);
        // 251 characters, one more than varchar(250) allows.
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
        // The refusal comes from SetParam itself, so no Execute is needed and nothing is written
        // to T.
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
        // The update prepares without error; only Execute fails, raised by the engine because the
        // transaction was started read-only.
        QVERIFY_THROWS_EXCEPTION(EFirebirdError, update.Execute());
    }

    // On Demo content the connection's account is refused three changes: updating INDIVIDU,
    // updating the ANNEE column of PORTE_MONNAIE, and inserting into SERVICE. It may still update
    // PAYE.
    void applicationAccountMayOnlyCorrectWallets()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        TTransaction t(*connection);
        for (const char* sql : {"update INDIVIDU set NOM = 'X'", "update PORTE_MONNAIE set ANNEE = 1999", "insert into SERVICE values (99, 'x')"})
            QVERIFY_THROWS_EXCEPTION(EFirebirdError, TStatement(t, QLatin1String(sql)).Execute());
        // PAYE = PAYE leaves the value unchanged but still counts as one updated row, which is
        // enough to prove the right to write the column.
        TStatement updateAmount(t, QStringLiteral("update PORTE_MONNAIE set PAYE = PAYE where ID = 1"));
        QCOMPARE(updateAmount.Execute(), 1u);
    }

    void connectionOpensOnDemandAndClosesWhenUnused()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        auto connection = db->Connect();
        // the built-in definition names a role that the database does not have
        connection->SetParamValue(QStringLiteral("RoleName"), QStringLiteral("RoleName"));
        // No transaction has run yet, so nothing is attached.
        QVERIFY(!connection->Connected());
        {
            TTransaction t(*connection);
            // Starting a transaction attaches on demand.
            QVERIFY(connection->Connected());
        }
        // Ending the only transaction detaches again, since nothing asked for the connection to
        // stay open.
        QVERIFY(!connection->Connected());
        connection->Open();
        {
            TTransaction t(*connection);
        }
        // After an explicit Open, the end of a transaction leaves the attachment in place; only
        // Close ends it.
        QVERIFY(connection->Connected());
        connection->Close();
        QVERIFY(!connection->Connected());
    }

    void failuresCarryTheClientsText()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        auto connection = db->Connect();
        // A database file that does not exist makes the attach fail inside the TTransaction
        // constructor.
        connection->SetParamValue(QStringLiteral("Database"), db->DatabaseString() + QStringLiteral(".missing"));
        connection->SetParamValue(QStringLiteral("Password"), QStringLiteral("s3cret-pass"));
        try {
            TTransaction t(*connection);
            QFAIL("attached to a database that does not exist");
        } catch (const EFirebirdError& e) {
            QVERIFY2(!e.Message().isEmpty(), "the client's text is kept");
            // The password given to the connection must not be copied into the error text.
            QVERIFY(!e.Message().contains(QStringLiteral("s3cret-pass")));
            // GdsCode is the first engine code of the failure, so a nonzero value shows the codes
            // were kept beside the text.
            QVERIFY(e.GdsCode() != 0);
        }
        // The failed attach leaves the connection detached, not half open.
        QVERIFY(!connection->Connected());

        auto good = db->Connect();
        TTransaction t(*good);
        try {
            TStatement bad(t, QStringLiteral("select nothing from PORTE_MONNAIE"));
            QFAIL("prepared a wrong statement");
        } catch (const EFirebirdError& e) {
            // The engine upper-cases unquoted identifiers, so its text names the column NOTHING;
            // the comparison ignores case either way.
            QVERIFY2(e.Message().contains(QStringLiteral("NOTHING"), Qt::CaseInsensitive), qPrintable(e.Message()));
        }
    }

    void charactersTheConnectionCannotCarryAreRefused()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        // Ł has no byte in Windows-1252. The statement constructor throws rather than send a
        // substitute character.
        TTransaction t(*connection);
        // '?' would stand for the letter and select another name
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TStatement(t, QStringLiteral("select ID from INDIVIDU where NOM = 'ŁUKASZ'")));
    }

    void onlyTheSuitesCharacterSetIsAccepted()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        auto connection = db->Connect();
        // A UTF8 server character set is refused at attach, with an EDatabaseError whose text
        // names the ServerCharSet parameter.
        connection->SetParamValue(QStringLiteral("ServerCharSet"), QStringLiteral("UTF8"));
        try {
            TTransaction t(*connection);
            QFAIL("connected with a character set whose text this program would garble");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("ServerCharSet")), qPrintable(e.Message()));
        }
        // Switching back to win1252, spelled in lower case, lets the same connection object
        // attach. The refused attempt left nothing behind that blocks a retry.
        connection->SetParamValue(QStringLiteral("ServerCharSet"), QStringLiteral("win1252"));
        TTransaction t(*connection);
        QVERIFY(connection->Connected());
    }

    void errorsAreClassifiedByTheEngineCodes_data()
    {
        QTest::addColumn<QList<long long>>("codes");
        QTest::addColumn<bool>("connectionLost");
        QTest::addColumn<bool>("lockConflict");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("network error") << QList<long long>{isc_network_error, isc_net_read_err} << true << false << false;
        QTest::newRow("write failed") << QList<long long>{isc_network_error, isc_net_write_err} << true << false << false;
        // isc_net_read_err without isc_network_error in front of it still means the connection is
        // lost.
        QTest::newRow("read failed alone") << QList<long long>{isc_net_read_err} << true << false << false;
        QTest::newRow("lost connection") << QList<long long>{isc_lost_db_connection} << true << false << false;
        QTest::newRow("pipe lost") << QList<long long>{isc_conn_lost} << true << false << false;
        QTest::newRow("attachment shut down") << QList<long long>{isc_att_shutdown} << true << false << false;
        QTest::newRow("no wait conflict") << QList<long long>{isc_lock_conflict, isc_update_conflict, isc_concurrent_transaction} << false << true << false;
        QTest::newRow("lock time-out") << QList<long long>{isc_lock_timeout, isc_update_conflict, isc_concurrent_transaction} << false << true << false;
        QTest::newRow("deadlock") << QList<long long>{isc_deadlock, isc_update_conflict, isc_concurrent_transaction} << false << true << false;
        // isc_update_conflict in second place, after isc_except, still marks a lock conflict. The
        // whole list is searched, not only its first code.
        QTest::newRow("update conflict after another code") << QList<long long>{isc_except, isc_update_conflict} << false << true << false;
        QTest::newRow("cancelled") << QList<long long>{isc_cancelled} << false << false << true;
        QTest::newRow("syntax error") << QList<long long>{isc_dsql_error, isc_sqlerr, isc_dsql_token_unk_err} << false << false << false;
        // An empty list falls into no class, and GdsCode falls back to 0.
        QTest::newRow("no code") << QList<long long>{} << false << false << false;
    }
    void errorsAreClassifiedByTheEngineCodes()
    {
        QFETCH(QList<long long>, codes);
        QFETCH(bool, connectionLost);
        QFETCH(bool, lockConflict);
        QFETCH(bool, cancelled);
        // the texts say otherwise on purpose: only the codes count
        const EFirebirdError error(QStringLiteral("lock conflict; operation was cancelled; Error reading data from the connection"), codes);
        QCOMPARE(error.IsConnectionLost(), connectionLost);
        QCOMPARE(error.IsLockConflict(), lockConflict);
        QCOMPARE(error.IsCancelled(), cancelled);
        // GdsCode is the first code of the list, or 0 when there is none.
        QCOMPARE(error.GdsCode(), codes.isEmpty() ? 0 : codes.first());
    }

    void failuresNameTheirOperationAndStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("operation");
        // Each row fails at a different step. NOTHING is no column, so prepare fails. The update
        // in a read-only transaction fails at execute. 1 / (ID - ID) divides by zero only when a
        // row is computed, so prepare and open pass and fetch fails.
        QTest::newRow("prepare") << QStringLiteral("select NOTHING from PORTE_MONNAIE") << false << QStringLiteral("prepare");
        QTest::newRow("execute") << QStringLiteral("update PORTE_MONNAIE set PAYE = 0") << true << QStringLiteral("execute");
        QTest::newRow("fetch") << QStringLiteral("select 1 / (ID - ID) from PORTE_MONNAIE") << false << QStringLiteral("fetch");
    }
    void failuresNameTheirOperationAndStatement()
    {
        QFETCH(QString, sql);
        QFETCH(bool, readOnly);
        QFETCH(QString, operation);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        TTransactionOptions options;
        options.ReadOnly = readOnly;
        TTransaction t(*connection, options);
        TSqlTrace trace;
        try {
            TStatement statement(t, sql);
            // HasCursor picks the path: a select is opened and drained, anything else is executed.
            if (statement.HasCursor()) {
                statement.Open();
                while (statement.Fetch()) {
                }
            } else {
                statement.Execute();
            }
            QFAIL("the statement ran");
        } catch (const EFirebirdError& e) {
            // Operation names the step that failed, and Statement keeps the exact SQL text that
            // was passed in.
            QCOMPARE(e.Operation(), operation);
            QCOMPARE(e.Statement(), sql);
            // the operator reads the engine's text, not the statement
            QVERIFY2(!e.Message().contains(sql), qPrintable(e.Message()));
            // The trace line reads "<operation> failed" and carries the statement, which the
            // message shown to the operator leaves out.
            QVERIFY2(trace.Text().contains(operation + QStringLiteral(" failed")), qPrintable(trace.Text()));
            QVERIFY2(trace.Text().contains(sql), qPrintable(trace.Text()));
        }
    }

    void attachFailuresNameTheirOperation()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        auto connection = db->Connect();
        connection->SetParamValue(QStringLiteral("Database"), db->DatabaseString() + QStringLiteral(".missing"));
        try {
            TTransaction t(*connection);
            QFAIL("attached to a database that does not exist");
        } catch (const EFirebirdError& e) {
            QCOMPARE(e.Operation(), QStringLiteral("attach"));
            // An attach has no statement, so Statement stays empty. A missing file is not
            // classified as a lost connection.
            QVERIFY(e.Statement().isEmpty());
            QVERIFY(!e.IsConnectionLost());
        }
    }

    void failuresAreToldInFrench_data()
    {
        QTest::addColumn<QList<long long>>("codes");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("sentence");
        // Read failures during a fetch get this sentence whether or not isc_network_error comes
        // first.
        const QString lost = QStringLiteral("La connexion à la base de données a été perdue.");
        QTest::newRow("connection lost during a fetch") << QList<long long>{isc_net_read_err} << 0 << "fetch" << lost;
        QTest::newRow("connection lost, network error first") << QList<long long>{isc_network_error, isc_net_read_err} << 0 << "fetch" << lost;
        QTest::newRow("server out of reach") << QList<long long>{isc_network_error, isc_net_connect_err} << 0 << "attach"
                                             << QStringLiteral("Le serveur de base de données est injoignable");
        QTest::newRow("wrong password") << QList<long long>{isc_login} << 0 << "attach"
                                        << QStringLiteral("le nom d'utilisateur ou le mot de passe");
        // The same pair of engine codes is told three ways, chosen by the system error number.
        // ENOENT says the file is missing; EACCES and EROFS say it is read-only.
        QTest::newRow("missing file") << QList<long long>{isc_io_error, isc_io_open_err} << ENOENT << "attach"
                                      << QStringLiteral("Le fichier de la base de données est introuvable");
        QTest::newRow("read-only file") << QList<long long>{isc_io_error, isc_io_open_err} << EACCES << "attach"
                                        << QStringLiteral("il est en lecture seule");
        QTest::newRow("read-only file system") << QList<long long>{isc_io_error, isc_io_open_err} << EROFS << "attach"
                                               << QStringLiteral("il est en lecture seule");
        // isc_read_only_database reaches the read-only sentence without any system error number.
        QTest::newRow("read-only database") << QList<long long>{isc_read_only_database} << 0 << "execute"
                                            << QStringLiteral("il est en lecture seule");
        QTest::newRow("damaged file") << QList<long long>{isc_bad_db_format} << 0 << "attach"
                                      << QStringLiteral("Le fichier de la base de données est endommagé");
        QTest::newRow("damaged pages") << QList<long long>{isc_db_corrupt} << 0 << "fetch"
                                       << QStringLiteral("Le fichier de la base de données est endommagé");
        QTest::newRow("other disk failure") << QList<long long>{isc_io_error} << EIO << "execute"
                                            << QStringLiteral("n'a pas pu être lu ou écrit");
        QTest::newRow("statement refused") << QList<long long>{isc_dsql_error, isc_sqlerr} << 0 << "prepare"
                                           << QStringLiteral("n'a pas accepté l'instruction");
    }
    void failuresAreToldInFrench()
    {
        QFETCH(QList<long long>, codes);
        QFETCH(int, systemError);
        QFETCH(QString, operation);
        QFETCH(QString, sentence);
        // This English text contradicts most rows, so the sentence has to come from the codes and
        // the errno. Explanation must not repeat the text.
        EFirebirdError error(QStringLiteral("Error reading data from the connection."), codes);
        // WithContext records the operation and SetSystemError the errno, which is 0 in the rows
        // where none applies.
        error.WithContext(operation);
        error.SetSystemError(systemError);
        QVERIFY2(error.Explanation().contains(sentence), qPrintable(error.Explanation()));
        QVERIFY(!error.Explanation().contains(error.Message()));
    }

    void attachFailuresAreToldInFrench_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("missing file") << "missing" << QStringLiteral("Le fichier de la base de données est introuvable");
        QTest::newRow("damaged file") << "damaged" << QStringLiteral("Le fichier de la base de données est endommagé");
        QTest::newRow("wrong password") << "password" << QStringLiteral("le nom d'utilisateur ou le mot de passe");
    }
    void attachFailuresAreToldInFrench()
    {
        // what the client says, read from the engine's codes and the system's error number
        QFETCH(QString, fault);
        QFETCH(QString, sentence);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        // The embedded engine does not check passwords, so the password row is skipped unless a
        // server is used.
        if (fault == QStringLiteral("password") && !db->IsServer())
            QSKIP("the embedded engine takes any password");
        auto connection = db->Connect();
        const QString database = db->DatabaseString();
        // A server string is split at its first colon. For srv:D:\base\data.gdb the server part is
        // srv: and the local part is D:\base\data.gdb, keeping the drive letter's colon. Embedded
        // databases have no server part.
        const QString server = db->IsServer() ? database.section(u':', 0, 0) + u':' : QString();
        // The local path is where the test itself writes the damaged file, so the server must see
        // the same file system.
        const QString local = db->IsServer() ? database.section(u':', 1) : WindowsPaths::ToLocal(database);
        if (fault == QStringLiteral("missing")) {
            connection->SetParamValue(QStringLiteral("Database"), server + local + QStringLiteral(".missing"));
        } else if (fault == QStringLiteral("damaged")) {
            // 16384 bytes of 'x' are not a database, so the engine reports a bad format rather
            // than a missing file.
            QFile damaged(local + QStringLiteral(".damaged"));
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(16384, 'x'));
            damaged.close();
            // damaged.fileName() is local plus .damaged, and it is reached through the same server
            // prefix.
            connection->SetParamValue(QStringLiteral("Database"), server + damaged.fileName());
        } else {
            connection->SetParamValue(QStringLiteral("Password"), QStringLiteral("pas-le-bon"));
        }
        try {
            TTransaction t(*connection);
            QFAIL("attached");
        } catch (const EFirebirdError& e) {
            // On failure both texts are printed: the French explanation and the engine's message.
            QVERIFY2(e.Explanation().contains(sentence), qPrintable(e.Explanation() + QStringLiteral(" | ") + e.Message()));
        }
    }

    void traceShowsEachStepButNoValueNorPassword()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        db->Execute(QLatin1String(Table));
        auto connection = db->Connect();
        // The password is read before anything runs so the trace can be searched for it. An empty
        // one is not searched for, since it would match any text.
        const QString password = connection->ParamValue(QStringLiteral("Password"));
        const QString secret = QStringLiteral("Valeur-Secrète-4711");
        TSqlTrace trace;
        {
            TTransaction t(*connection);
            TStatement insert(t, QStringLiteral("insert into T (ID, AMOUNT, TXT) values (?, ?, ?)"));
            // longer than any duration the trace prints (six significant digits)
            insert.SetParam(0, 73920518);
            // TBcd(9876543210, 2) is 98765432.10; the check below looks for its leading eight
            // digits.
            insert.SetParam(1, QVariant::fromValue(TBcd(9876543210, 2)));
            insert.SetParam(2, secret);
            insert.Execute();
            TStatement select(t, QStringLiteral("select TXT from T"));
            select.Open();
            while (select.Fetch()) {
            }
            select.CloseCursor();
            t.Commit();
        }
        {
            // This transaction is never committed, so its end yields the rollback step. The
            // on-demand attachment then ends, yielding the detach step.
            TTransaction t(*connection);
        }
        const QString text = trace.Text();
        for (const char* step : {"attach ", "start transaction", "prepare in ", "execute: 1 row(s) in ", "open cursor in ",
                                 "close cursor: 1 row(s) fetched in ", "commit in ", "rollback in ", "detach in "})
            QVERIFY2(text.contains(QLatin1String(step)), qPrintable(QStringLiteral("%1 missing from:\n%2").arg(QLatin1String(step), text)));
        // Durations are printed in milliseconds.
        QVERIFY(text.contains(QStringLiteral(" ms")));
        for (const QString& value : {secret, QStringLiteral("73920518"), QStringLiteral("98765432")})
            QVERIFY2(!text.contains(value), qPrintable(value));
        if (!password.isEmpty())
            QVERIFY(!text.contains(password));
    }

    void nulCharactersAreNeverSent()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        {
            TTransaction t(*connection);
            // the engine would stop reading at the NUL and run "PAYE>0" alone
            const QString sql = NulText(QStringLiteral("select ID from PORTE_MONNAIE where PAYE>0"), QStringLiteral(" or 1=1"));
            try {
                // The statement constructor must refuse before prepare. An EFirebirdError would
                // mean the text reached the engine, so that handler fails the test.
                TStatement statement(t, sql);
                QFAIL("a statement with a NUL character was prepared");
            } catch (const EFirebirdError&) {
                QFAIL("the statement went to the database");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.Message(), QStringLiteral("L'instruction contient un caractère nul (\\0) : elle n'est pas envoyée à la base de données."));
            }
            // The refusal left the transaction usable: another statement prepares, and its
            // parameter is typed from ID as Integer.
            TStatement update(t, QStringLiteral("update PORTE_MONNAIE set PAYE = PAYE where ID = ?"));
            QCOMPARE(update.Param(0).Kind, TSqlKind::Integer);
            TStatement byName(t, QStringLiteral("select count(*) from INDIVIDU where NOM = ?"));
            try {
                // A parameter value containing a NUL is refused in SetParam, before any execute.
                byName.SetParam(0, NulText(QStringLiteral("DUPONT"), QStringLiteral("X")));
                QFAIL("a text with a NUL character was accepted");
            } catch (const EDatabaseError& e) {
                QVERIFY2(e.Message().contains(QStringLiteral("caractère nul")), qPrintable(e.Message()));
            }
        }
        // Leaving the block ended the transaction and, with it, the on-demand attachment.
        QVERIFY(!connection->Connected());
        // Each connection parameter in turn gets a NUL and one more character appended to its
        // current value, on a fresh connection, so one refusal cannot hide the next.
        for (const char* name : {"Password", "User_Name", "RoleName", "Database"}) {
            auto other = db->Connect();
            other->SetParamValue(QLatin1String(name), NulText(other->ParamValue(QLatin1String(name)), QStringLiteral("x")));
            try {
                TTransaction t(*other);
                QFAIL(qPrintable(QStringLiteral("attached with a NUL character in %1").arg(QLatin1String(name))));
            } catch (const EFirebirdError&) {
                QFAIL("the parameters went to the database");
            } catch (const EDatabaseError& e) {
                // The message names the parameter that carried the NUL.
                QVERIFY2(e.Message().contains(QLatin1String(name)), qPrintable(e.Message()));
                QVERIFY2(e.Message().contains(QStringLiteral("caractère nul")), qPrintable(e.Message()));
            }
            // The refused attach leaves nothing connected.
            QVERIFY(!other->Connected());
        }
    }

    void longStatementsRunWhole()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // a condition of more than 40,000 characters whose last term decides the result
        QStringList names;
        // Each term is a 38-digit zero-padded number in quotes: 40 characters, or 42 with the
        // separator. So 1000 terms give about 42,000 characters. None equals any ID cast to text,
        // since the cast has no leading zeros.
        for (int i = 0; i < 1000; ++i)
            names << QStringLiteral("'%1'").arg(i, 38, 10, QChar(u'0'));
        // The last term, '1', matches only the row with ID 1.
        names << QStringLiteral("'1'");
        const QString sql = QStringLiteral("select count(*) from PORTE_MONNAIE where cast(ID as varchar(40)) in (%1)").arg(names.join(QStringLiteral(", ")));
        QVERIFY(sql.size() > 40000);
        // The deciding term lies beyond the first 32768 characters. A statement cut before it
        // would find no match and count 0.
        QVERIFY(sql.lastIndexOf(QStringLiteral("'1'")) > 32767);
        auto connection = db->Connect();
        TTransaction t(*connection);
        TStatement statement(t, sql);
        statement.Open();
        QVERIFY(statement.Fetch());
        // Exactly one row matches, and only through the last term.
        QCOMPARE(statement.Value(0).toLongLong(), 1);
    }

    void lockTimeoutEndsTheWait_data()
    {
        QTest::addColumn<bool>("wait");
        QTest::newRow("wait two seconds") << true;
        QTest::newRow("no wait") << false;
    }
    void lockTimeoutEndsTheWait()
    {
        QFETCH(bool, wait);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // Holder and waiter update the same row. The holder's transaction stays open and keeps its
        // lock on row 1.
        const char* const update = "update PORTE_MONNAIE set PAYE = PAYE + 1 where ID = 1";
        auto holder = db->Connect();
        TTransaction holding(*holder);
        QCOMPARE(TStatement(holding, QLatin1String(update)).Execute(), 1u);

        auto waiter = db->Connect();
        TTransactionOptions options;
        options.Wait = wait;
        // the engine counts whole seconds of the clock: one second may end at once, two last
        // more than one
        options.LockTimeout = 2;
        // The no-wait row sets the same LockTimeout and still expects a lock conflict; only the
        // wait row checks the time spent.
        TTransaction waiting(*waiter, options);
        TStatement blocked(waiting, QLatin1String(update));
        // were the time-out ignored, the wait would end only when the holder lets go: then the
        // update passes and the test fails instead of hanging
        std::atomic<bool> waited = false;
        // As a backstop, after 300 sleeps of 100 ms (30 s) this thread rolls back the holder if
        // the waiter has not returned.
        std::thread release([&] {
            for (int i = 0; i < 300 && !waited; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!waited)
                holding.Rollback();
        });
        QElapsedTimer timer;
        timer.start();
        try {
            blocked.Execute();
            // waited is set and the thread joined on both paths before any assertion. A QFAIL or
            // failed QVERIFY returns from the slot, and a joinable std::thread would end the
            // program.
            waited = true;
            release.join();
            QFAIL("updated a row another transaction holds");
        } catch (const EFirebirdError& e) {
            const qint64 elapsed = timer.elapsed();
            // elapsed is read first, before the join can add up to 100 ms.
            waited = true;
            release.join();
            QVERIFY2(e.IsLockConflict(), qPrintable(e.Message()));
            QVERIFY(!e.IsConnectionLost());
            QCOMPARE(e.Operation(), QStringLiteral("execute"));
            // it waited before giving up, as no-wait would not
            if (wait)
                QVERIFY2(elapsed >= 500, qPrintable(QString::number(elapsed)));
        }
        // The waiter's transaction is rolled back. The holder may already have been rolled back by
        // the release thread, hence the Active check.
        waiting.Rollback();
        if (holding.Active())
            holding.Rollback();
    }

    void cancelStopsTheRunningCallAndKeepsTheConnection_data()
    {
        QTest::addColumn<bool>("cursor");
        QTest::newRow("execute") << false;
        QTest::newRow("fetch") << true;
    }
    void cancelStopsTheRunningCallAndKeepsTheConnection()
    {
        QFETCH(bool, cursor);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        TTransaction t(*connection);
        {
            // LongSelect with a cursor, LongExecute without; either keeps one client call busy for
            // minutes unless cancelled.
            TStatement running(t, QLatin1String(cursor ? LongSelect : LongExecute));
            // Declared after running, the interrupter is destroyed first, so its thread is joined
            // before the statement goes away.
            TInterrupter interrupter([&] { connection->CancelOperation(); });
            try {
                // Started is set just before the long call; cancels sent before it would find
                // nothing running.
                interrupter.Started = true;
                if (cursor) {
                    running.Open();
                    while (running.Fetch()) {
                    }
                } else {
                    running.Execute();
                }
                QFAIL("the statement ran to its end");
            } catch (const EFirebirdError& e) {
                QVERIFY2(e.IsCancelled(), qPrintable(e.Message()));
                QVERIFY(!e.IsConnectionLost());
                // With a cursor, the cancel may land while Open runs, so open is accepted as well
                // as fetch.
                QVERIFY2(e.Operation() == QLatin1String(cursor ? "fetch" : "execute") || (cursor && e.Operation() == QStringLiteral("open")),
                         qPrintable(e.Operation()));
            }
            // Cancels sent after the exception, while nothing runs, must not have thrown, so
            // Failures has to be empty.
            interrupter.Stop();
            QVERIFY2(interrupter.Failures().isEmpty(), qPrintable(interrupter.Failures().join(u'\n')));
        }
        // A cancel ends the running call, not the attachment.
        QVERIFY(connection->Connected());
        // the same transaction, then a new one, on the same attachment
        TStatement count(t, QStringLiteral("select count(*) from PORTE_MONNAIE"));
        count.Open();
        QVERIFY(count.Fetch());
        QVERIFY(count.Value(0).toLongLong() > 0);
        count.CloseCursor();
        t.Rollback();
        {
            TTransaction write(*connection);
            QCOMPARE(TStatement(write, QStringLiteral("update PORTE_MONNAIE set PAYE = 43.21 where ID = 1")).Execute(), 1u);
            write.Commit();
        }
        // db->Scalar reads back the committed 43.21, which is TBcd(4321, 2).
        QCOMPARE(db->Scalar(QStringLiteral("select PAYE from PORTE_MONNAIE where ID = 1")).value<TBcd>(), TBcd(4321, 2));
        // With nothing running, CancelOperation returns false.
        QVERIFY(!connection->CancelOperation());
    }

    void abortEndsTheConnectionAndTheNextUseLogsInAgain()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        auto connection = db->Connect();
        connection->Open();
        {
            TTransaction t(*connection);
            TStatement running(t, QLatin1String(LongExecute));
            // AbortConnection is called every 200 ms until Stop. Calls made after the attachment
            // is gone must not throw either.
            TInterrupter interrupter([&] { connection->AbortConnection(); });
            try {
                interrupter.Started = true;
                running.Execute();
                QFAIL("the statement ran to its end");
            } catch (const EFirebirdError& e) {
                // An abort is reported as a lost connection, not as a cancel; that is what tells
                // it apart from CancelOperation.
                QVERIFY2(e.IsConnectionLost(), qPrintable(e.Message()));
                QVERIFY(!e.IsCancelled());
            }
            interrupter.Stop();
            QVERIFY2(interrupter.Failures().isEmpty(), qPrintable(interrupter.Failures().join(u'\n')));
        }
        // the explicit Open went with the aborted attachment
        QVERIFY(!connection->Connected());
        // The next transaction attaches again on demand, with the same parameters.
        TTransaction t(*connection);
        TStatement count(t, QStringLiteral("select count(*) from PORTE_MONNAIE"));
        count.Open();
        QVERIFY(count.Fetch());
        QVERIFY(count.Value(0).toLongLong() > 0);
    }

    // Pure parameter handling with no database: Params holds Name=value lines.
    void parameterLines()
    {
        TSQLConnection connection;
        connection.Params = {QStringLiteral("DriverName=Interbase"), QStringLiteral("SQLDialect=3"), QStringLiteral("User_Name=client")};
        // Names match regardless of case. user_name replaces the User_Name line, and the stored
        // line takes the spelling just given.
        connection.SetParamValue(QStringLiteral("user_name"), QStringLiteral("admin"));
        connection.SetParamValue(QStringLiteral("Password"), QStringLiteral("x"));
        // An empty value removes the line, as the expected list shows.
        connection.SetParamValue(QStringLiteral("SQLDialect"), QString());
        QCOMPARE(connection.Params, QStringList({QStringLiteral("DriverName=Interbase"), QStringLiteral("user_name=admin"), QStringLiteral("Password=x")}));
        // With no SQLDialect line left, Dialect() gives 3.
        QCOMPARE(connection.Dialect(), 3);
        connection.SetParamValue(QStringLiteral("SQLDialect"), QStringLiteral("1"));
        QCOMPARE(connection.Dialect(), 1);
        connection.SetParamValue(QStringLiteral("Database"), QStringLiteral("srv:D:\\base\\data.gdb"));
        QVERIFY(connection.IsRemote());
        connection.SetParamValue(QStringLiteral("Database"), QStringLiteral("D:\\base\\data.gdb"));
        QVERIFY(!connection.IsRemote());
        // A host/port: path form counts as remote too.
        connection.SetParamValue(QStringLiteral("Database"), QStringLiteral("localhost/3050:/srv/data.gdb"));
        QVERIFY(connection.IsRemote());
    }
};

TERVANE_TEST_MAIN(TestSql)
#include "tst_sql.moc"
