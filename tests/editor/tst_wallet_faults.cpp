// The wallet window under the faults an operator meets: the connection lost in the middle of a
// Valider or of its commit, a wallet another workstation holds, a stop asked for, statements
// that must go whole or not at all. The faults are provoked at chosen steps, read from the SQL
// layer's trace and from the engine's monitoring tables, never left to the clock.
#include "testsupport/WalletWindow.h"
#include "testsupport/SqlTrace.h"
#include "testsupport/TcpRelay.h"
#include "editor/ConflictDialog.h"
#include "editor/WalletCorrections.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/registry/Registry.h"
#include "platform/values/Bcd.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// --- the SQL layer's trace ------------------------------------------------------------------

// A hook of the trace that runs `action` once, on the thread of the commit, as soon as the
// `n`th statement that writes wallets has run: its answer received, the next request not sent.
std::function<void(const QString&)> AfterWrite(int n, std::function<void()> action)
{
    auto seen = std::make_shared<std::atomic<int>>(0);
    return [=](const QString& line) {
        if (TSqlTrace::IsWrite(line) && ++*seen == n)
            action();
    };
}

// --- a relay between the window and the server ----------------------------------------------

// The window's connection through `relay` to the database of the server.
void Through(TWindow& w, const TRelay& relay, const TTestDatabase& db)
{
    QVERIFY(!w.Module->Database->Connected());
    w.Module->Database->SetParamValue(QStringLiteral("Database"), relay.Through(db.DatabaseString()));
}

QString ServerOf(const TTestDatabase& db)
{
    return db.DatabaseString().section(u':', 0, 0);
}

// --- the database ---------------------------------------------------------------------------

// Every write of a wallet leaves a line: a correction written twice shows twice.
const char* const WriteLog = "create table PM_LOG (PM integer, PAYE numeric(15,2));"
                             "set term ^ ;"
                             "create trigger PM_LOG_T for PORTE_MONNAIE after update as begin"
                             "  insert into PM_LOG (PM, PAYE) values (new.ID, new.PAYE); end^"
                             "set term ; ^"
                             "grant insert on PM_LOG to trigger PM_LOG_T;";

int Writes(const TTestDatabase& db, int id)
{
    return db.Scalar(QStringLiteral("select count(*) from PM_LOG where PM = %1").arg(id)).toInt();
}

// The first wallets, with an amount paid, of `count` different individuals.
QList<int> WalletsOfDifferentPeople(const TTestDatabase& db, int count)
{
    QList<int> ids;
    for (const QString& id : Ids(db, QStringLiteral("select first %1 min(ID) from PORTE_MONNAIE where PAYE is not null "
                                                    "group by INDIVIDU order by 1")
                                         .arg(count)))
        ids.append(id.toInt());
    return ids;
}

// "NOM Prénom" of a wallet's individual, as messages name it.
QString Person(const TTestDatabase& db, int id)
{
    return db.Scalar(QStringLiteral("select i.NOM || ' ' || coalesce(i.PRENOM, '') from PORTE_MONNAIE pm join INDIVIDU i "
                                    "on pm.INDIVIDU = i.ID where pm.ID = %1")
                         .arg(id))
        .toString()
        .simplified();
}

// The seconds Valider waits for a wallet another workstation holds, as the window reads them
// when it is built.
void SetLockTimeout(int seconds)
{
    TRegistry registry;
    registry.SetRootKey(TRegistryRoot::CurrentUser);
    QVERIFY(registry.OpenKey(QStringLiteral("\\software\\Tervane\\MajPorteMonnaie"), true));
    registry.WriteInteger(QStringLiteral("LockTimeout"), seconds);
}

// Another workstation's transaction that has written a wallet and holds it until it ends.
// Should nothing end it within half a minute, it ends itself, and `EndedItself` says so.
class THolder {
public:
    THolder(const TTestDatabase& db, int id) : FConnection(db.Connect())
    {
        FTransaction = std::make_unique<TTransaction>(*FConnection);
        // the value as it is: once the holder has gone, the window's correction still applies
        TStatement(*FTransaction, QStringLiteral("update PORTE_MONNAIE set PAYE = PAYE where ID = %1").arg(id)).Execute();
        FSafety = std::thread([this] {
            std::unique_lock lock(FLock);
            if (!FChanged.wait_for(lock, std::chrono::seconds(30), [this] { return FEnd; })) {
                EndedItself = true;
                FTransaction->Commit();
            }
        });
    }
    ~THolder() { End(); }
    void End()
    {
        {
            const std::lock_guard lock(FLock);
            FEnd = true;
        }
        FChanged.notify_all();
        if (FSafety.joinable())
            FSafety.join();
        if (FTransaction->Active())
            FTransaction->Commit();
    }
    std::atomic<bool> EndedItself = false;

private:
    std::unique_ptr<TSQLConnection> FConnection;
    std::unique_ptr<TTransaction> FTransaction;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FEnd = false;
    std::thread FSafety;
};

// Stops what the window runs, as `stop` does it, once the engine runs a statement of the
// window that contains `text` (read from the monitoring tables): then the stop reaches a call
// in progress. Should the work not end within half a minute of the stop, a second stop cuts
// the connection and `Ignored` says so.
class TStopWhenRunning {
public:
    TStopWhenRunning(const TTestDatabase& db, TFMAJData* window, const QString& text, std::function<void()> stop)
        : FMonitor(db.ConnectAsDba()), FWindow(window), FText(text), FStop(std::move(stop))
    {
        FMonitor->Open();
        FClock.start();
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
        FPoll.start(50);
    }
    bool Seen = false;
    bool Ignored = false;

private:
    bool Running()
    {
        TTransaction t(*FMonitor);
        TStatement s(t, QStringLiteral("select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> "
                                       "current_connection and MON$SQL_TEXT containing '%1'")
                            .arg(FText));
        s.Open();
        return s.Fetch() && s.Value(0).toInt() > 0;
    }
    void Poll()
    {
        if (!Seen) {
            if (!FWindow->Busy() && FClock.elapsed() < 30000)
                return;
            if (FWindow->Busy() && Running()) {
                Seen = true;
                FClock.restart();
                FStop();
                return;
            }
            if (FClock.elapsed() < 30000)
                return;
            // never seen: the work is ended all the same, and the test fails on Seen
            FPoll.stop();
            FWindow->StopClick();
            FWindow->StopClick();
            return;
        }
        if (!FWindow->Busy()) {
            FPoll.stop();
        } else if (FClock.elapsed() > 30000) {
            FPoll.stop();
            Ignored = true;
            FWindow->StopClick();
        }
    }

    std::unique_ptr<TSQLConnection> FMonitor;
    TFMAJData* FWindow;
    QString FText;
    std::function<void()> FStop;
    QTimer FPoll;
    QElapsedTimer FClock;
};

// A selection that the engine works on for many minutes: a count over a cross join of the
// system tables, for every wallet.
const char* const EndlessCondition = "(select count(*) from RDB$RELATIONS a, RDB$FIELDS b, RDB$FIELDS c, RDB$FIELDS d) > 0";

// --- the window -----------------------------------------------------------------------------

// The text as pasted into the free condition.
void Paste(TWindow& w, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    w.Window->EditWhere->clear();
    w.Window->EditWhere->setFocus();
    QTest::keyClick(w.Window->EditWhere, Qt::Key_V, Qt::ControlModifier);
}

// Whether the grid marks the cell of a wallet as corrected and not yet written.
bool MarkedPending(const TWindow& w, int id, int column)
{
    const QModelIndex index = w.Window->DBGrid1->model()->index(w.RowOf(id), column);
    return index.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Corrigé, pas encore validé"));
}

enum class TCut { BeforeTheCommit, CommitAnswerLost, CommitNeverSent };

} // namespace

Q_DECLARE_METATYPE(TCut)
Q_DECLARE_METATYPE(WalletCorrections::TOutcome)

class TestWalletFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // a write to a connection the relay has cut must fail, not end the process
        std::signal(SIGPIPE, SIG_IGN);
    }
    void init()
    {
        SetLockTimeout(10);
    }

    void connectionLostDuringValider_data()
    {
        QTest::addColumn<TCut>("cut");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("failedStep");
        QTest::newRow("cut between two writes")
            << TCut::BeforeTheCommit
            << QStringLiteral("La connexion à la base de données a été perdue. Rien n'a été enregistré : toutes les corrections restent en attente.")
            << false << QStringLiteral("fetch failed");
        QTest::newRow("commit done, its answer lost")
            << TCut::CommitAnswerLost
            << QStringLiteral("La connexion à la base de données a été perdue pendant l'enregistrement, mais les corrections ont bien été "
                              "enregistrées (2 modifiés).")
            << true << QStringLiteral("commit failed");
        QTest::newRow("commit never reached the server")
            << TCut::CommitNeverSent
            << QStringLiteral("La connexion à la base de données a été perdue pendant l'enregistrement. Rien n'a été enregistré : toutes les "
                              "corrections restent en attente.")
            << false << QStringLiteral("commit failed");
    }
    void connectionLostDuringValider()
    {
        QFETCH(TCut, cut);
        QFETCH(QString, message);
        QFETCH(bool, saved);
        QFETCH(QString, failedStep);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        if (!db->IsServer())
            QSKIP("the embedded engine runs in the process: there is no connection to cut");
        db->Execute(QLatin1String(WriteLog));
        const QList<int> ids = WalletsOfDifferentPeople(*db, 2);
        QCOMPARE(ids.size(), 2);
        const QMap<int, QString> before = AllRows(*db);
        TRelay relay(ServerOf(*db), TRelay::TestDelay(), TRelay::TestDelay());
        TWindow w(*db);
        Through(w, relay, *db);
        // a statement per wallet: the fault comes between two of them
        w.Window->DataSetProvider1->BlockWrites = 1;
        w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
        QCOMPARE(w.Data().RecordCount(), 2);
        const QStringList typed = {QStringLiteral("11,11"), QStringLiteral("22,22")};
        for (int i = 0; i < 2; ++i)
            w.Type(ids[i], PayeColumn, typed[i]);

        // the commit's answer is dropped only once the database is seen to hold the corrections
        QString controllerFailure;
        std::thread controller;
        const auto committed = [&] {
            for (int i = 0; i < 2; ++i)
                if (Cell(*db, ids[i], "PAYE") != typed[i])
                    return false;
            return true;
        };
        std::function<void()> fault;
        switch (cut) {
        case TCut::BeforeTheCommit:
            fault = [&] { relay.Cut(); };
            break;
        case TCut::CommitAnswerLost:
            fault = [&] { relay.Hold(TRelay::THold::Replies); };
            controller = std::thread([&] {
                if (relay.WaitForHeldReplies(30000) == 0)
                    controllerFailure = QStringLiteral("the server did not answer the commit");
                QElapsedTimer clock;
                clock.start();
                while (controllerFailure.isEmpty() && !committed()) {
                    if (clock.elapsed() > 30000)
                        controllerFailure = QStringLiteral("the server did not commit");
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                relay.Cut();
            });
            break;
        case TCut::CommitNeverSent:
            fault = [&] { relay.Hold(TRelay::THold::Requests); };
            break;
        }
        {
            TSqlTrace trace(AfterWrite(cut == TCut::BeforeTheCommit ? 1 : 2, fault));
            w.Shown.clear();
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            if (controller.joinable())
                controller.join();
            QVERIFY2(controllerFailure.isEmpty(), qPrintable(controllerFailure));
            QVERIFY2(trace.Has(failedStep), qPrintable(trace.Lines().join(u'\n')));
            if (cut == TCut::CommitNeverSent)
                QVERIFY(relay.HeldRequest());
        }
        QVERIFY(!w.Window->Busy());
        QCOMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().startsWith(message), qPrintable(w.Shown1()));
        QVERIFY2(!w.Shown1().contains(QStringLiteral("refusé")), qPrintable(w.Shown1()));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(CellText(w, ids[i], PayeColumn), typed[i]);
            QCOMPARE(MarkedPending(w, ids[i], PayeColumn), !saved);
            QCOMPARE(Cell(*db, ids[i], "PAYE"), saved ? typed[i] : before.value(ids[i]).section(u'|', 1, 1));
            QCOMPARE(Writes(*db, ids[i]), saved ? 1 : 0);
        }
        QCOMPARE(w.Data().ChangeCount(), saved ? 0 : 2);
        if (!saved) {
            QCOMPARE(AllRows(*db), before);
            QVERIFY2(w.Window->StatusLabel->text().contains(QStringLiteral("2 modifiés, non validés")), qPrintable(w.Window->StatusLabel->text()));
        }

        // Valider again, the connection working: each correction is written once, and only once
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(Cell(*db, ids[i], "PAYE"), typed[i]);
            QCOMPARE(Writes(*db, ids[i]), 1);
            QVERIFY(!MarkedPending(w, ids[i], PayeColumn));
        }
        QCOMPARE(w.Data().ChangeCount(), 0);
        // the loaded values are the written ones: a new correction is not taken for a conflict
        w.Type(ids[0], PayeColumn, QStringLiteral("33,33"));
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(Cell(*db, ids[0], "PAYE"), QStringLiteral("33,33"));
        QCOMPARE(Writes(*db, ids[0]), 2);
    }

    void commitInDoubtFoundPartlyWritten()
    {
        // A commit that never reached the server wrote nothing; but before the window reads the
        // wallets again, another workstation writes one of them as corrected here and another
        // one otherwise: the window must show what the database holds, wallet by wallet.
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        if (!db->IsServer())
            QSKIP("the embedded engine runs in the process: there is no connection to cut");
        const QList<int> ids = WalletsOfDifferentPeople(*db, 3);
        QCOMPARE(ids.size(), 3);
        const QMap<int, QString> before = AllRows(*db);
        TRelay relay(ServerOf(*db), TRelay::TestDelay(), TRelay::TestDelay());
        TWindow w(*db);
        Through(w, relay, *db);
        w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
        const QStringList typed = {QStringLiteral("11,11"), QStringLiteral("22,22"), QStringLiteral("33,33")};
        for (int i = 0; i < 3; ++i)
            w.Type(ids[i], PayeColumn, typed[i]);

        QString otherFailure;
        const auto otherWorkstation = [&] {
            try {
                auto other = db->Connect();
                TTransactionOptions options;
                // the server first rolls back the transaction of the connection cut
                options.LockTimeout = 30;
                TTransaction t(*other, options);
                TStatement(t, QStringLiteral("update PORTE_MONNAIE set PAYE = 11.11 where ID = %1").arg(ids[0])).Execute();
                TStatement(t, QStringLiteral("update PORTE_MONNAIE set PAYE = 44.44 where ID = %1").arg(ids[2])).Execute();
                t.Commit();
            } catch (const std::exception& e) {
                otherFailure = QString::fromUtf8(e.what());
            }
        };
        {
            TSqlTrace trace(AfterWrite(1, [&] { relay.Hold(TRelay::THold::Requests, otherWorkstation); }));
            w.Shown.clear();
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            QVERIFY2(otherFailure.isEmpty(), qPrintable(otherFailure));
            QVERIFY(relay.HeldRequest());
            QVERIFY2(trace.Has(QStringLiteral("commit failed")), qPrintable(trace.Lines().join(u'\n')));
        }
        QCOMPARE(w.Shown.size(), 1);
        const QString text = w.Shown1();
        QVERIFY2(text.startsWith(QStringLiteral("La connexion à la base de données a été perdue pendant l'enregistrement, et la base ne "
                                                "contient ni toutes les corrections ni aucune : 1 enregistrée(s), 1 non enregistrée(s), "
                                                "1 avec d'autres valeurs. Toutes les corrections restent en attente ; voici ce que la "
                                                "base contient :")),
                 qPrintable(text));
        QVERIFY2(text.contains(Person(*db, ids[1]) + QStringLiteral(" (")) && text.contains(QStringLiteral(") : non enregistré")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(") : enregistré (")) && text.contains(QStringLiteral("payé 11,11")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("payé 44,44")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("refusé")), qPrintable(text));
        // nothing is taken as written: the operator decides, every correction still pending
        QCOMPARE(w.Data().ChangeCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(CellText(w, ids[i], PayeColumn), typed[i]);
            QVERIFY(MarkedPending(w, ids[i], PayeColumn));
        }
        QCOMPARE(Cell(*db, ids[0], "PAYE"), QStringLiteral("11,11"));
        QCOMPARE(Cell(*db, ids[1], "PAYE"), before.value(ids[1]).section(u'|', 1, 1));
        QCOMPARE(Cell(*db, ids[2], "PAYE"), QStringLiteral("44,44"));
    }

    void outcomeOfAPendingChangeReadAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("database");
        QTest::addColumn<WalletCorrections::TOutcome>("outcome");
        using O = WalletCorrections::TOutcome;
        QTest::newRow("modified, found as corrected") << "modified" << "corrected" << O::Written;
        QTest::newRow("modified, found as loaded") << "modified" << "loaded" << O::NotWritten;
        QTest::newRow("modified, found with another amount") << "modified" << "other" << O::Other;
        QTest::newRow("modified, one of two amounts found corrected") << "modified" << "half" << O::Other;
        QTest::newRow("modified, found gone") << "modified" << "gone" << O::Other;
        QTest::newRow("deleted, found gone") << "deleted" << "gone" << O::Written;
        QTest::newRow("deleted, found as loaded") << "deleted" << "loaded" << O::NotWritten;
        QTest::newRow("deleted, found with another amount") << "deleted" << "other" << O::NotWritten;
        QTest::newRow("not changed") << "none" << "loaded" << O::Other;
    }
    void outcomeOfAPendingChangeReadAgain()
    {
        QFETCH(QString, change);
        QFETCH(QString, database);
        QFETCH(WalletCorrections::TOutcome, outcome);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const int id = db->Scalar(QStringLiteral("select first 1 ID from PORTE_MONNAIE where PAYE is not null and CONSOMME is not null "
                                                 "order by ID"))
                           .toInt();
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id = %1").arg(id));
        TClientDataSet& data = w.Data();
        const std::uint32_t row = data.RowAt(w.RowOf(id));
        if (change == QStringLiteral("modified")) {
            w.Type(id, PayeColumn, QStringLiteral("11,11"));
            w.Type(id, ConsoColumn, QStringLiteral("22,22"));
        } else if (change == QStringLiteral("deleted")) {
            w.Window->DBGrid1->setCurrentIndex(w.Window->DBGrid1->model()->index(w.RowOf(id), 0));
            QTest::keyClick(w.Window->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(data.DeletedCount(), 1);
        }
        QCOMPARE(data.ChangeCount(), change == QStringLiteral("none") ? 0 : 1);

        const int paye = data.FieldByName(QStringLiteral("PAYE")).Index();
        TCurrentValues now;
        now.Row = row;
        now.Exists = database != QStringLiteral("gone");
        now.Values.resize(size_t(data.FieldCount()));
        if (now.Exists) {
            for (int f = 0; f < data.FieldCount(); ++f) {
                if (!data.Fields(f).ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
                    continue;
                const QVariant loaded = data.OriginalValue(row, f);
                const QVariant corrected = change == QStringLiteral("deleted") ? loaded : data.StoredValue(row, f);
                QVariant& value = now.Values[size_t(f)];
                if (database == QStringLiteral("loaded"))
                    value = loaded;
                else if (database == QStringLiteral("corrected"))
                    value = corrected;
                else if (database == QStringLiteral("other"))
                    value = f == paye ? QVariant::fromValue(TBcd(-9876543, 2)) : corrected;
                else if (database == QStringLiteral("half"))
                    value = f == paye ? corrected : loaded;
            }
        }
        QCOMPARE(WalletCorrections::OutcomeOf(data, now), outcome);
    }

    void aWalletHeldElsewhereEndsValiderWithinTheTimeOut()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QList<int> ids = WalletsOfDifferentPeople(*db, 2);
        QCOMPARE(ids.size(), 2);
        const int held = ids[1];
        const int free = ids[0];
        QVERIFY(Person(*db, held) != Person(*db, free));
        const QMap<int, QString> before = AllRows(*db);
        // the engine counts whole seconds of its clock: one second may end at once
        SetLockTimeout(2);
        TWindow w(*db);
        QCOMPARE(w.Window->DataSetProvider1->LockTimeout, 2);
        w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
        w.Type(free, PayeColumn, QStringLiteral("11,11"));
        w.Type(held, PayeColumn, QStringLiteral("22,22"));

        THolder holder(*db, held);
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(!holder.EndedItself, "Valider waited until the other transaction ended");
        QCOMPARE(w.Shown.size(), 1);
        const QString text = w.Shown1();
        QVERIFY2(text.startsWith(QStringLiteral("Aucune modification n'a été enregistrée.")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("La modification du porte-monnaie de %1 (").arg(Person(*db, held))), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("a été refusée : ce porte-monnaie est en cours de modification sur un autre poste "
                                              "(attente de 2 s dépassée). Réessayez dans un moment.")),
                 qPrintable(text));
        QVERIFY2(!text.contains(Person(*db, free)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Toutes les modifications restent en attente")), qPrintable(text));
        QCOMPARE(w.Data().ChangeCount(), 2);
        QVERIFY(MarkedPending(w, free, PayeColumn));
        QVERIFY(MarkedPending(w, held, PayeColumn));
        QCOMPARE(AllRows(*db), before);

        holder.End();
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(Cell(*db, free, "PAYE"), QStringLiteral("11,11"));
        QCOMPARE(Cell(*db, held, "PAYE"), QStringLiteral("22,22"));
        QCOMPARE(w.Data().ChangeCount(), 0);
    }

    void stopDuringValider_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Arrêter") << false;
        QTest::newRow("Esc") << true;
    }
    void stopDuringValider()
    {
        QFETCH(bool, escape);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QList<int> ids = WalletsOfDifferentPeople(*db, 2);
        QCOMPARE(ids.size(), 2);
        const QMap<int, QString> before = AllRows(*db);
        // Valider would wait for the held wallet far longer than the test
        SetLockTimeout(60);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
        // wallets are written in the order of their keys: the other one is written before the wait
        const int held = std::max(ids[0], ids[1]);
        const int free = std::min(ids[0], ids[1]);
        w.Type(free, PayeColumn, QStringLiteral("11,11"));
        w.Type(held, PayeColumn, QStringLiteral("22,22"));

        THolder holder(*db, held);
        TStopWhenRunning stop(*db, w.Window.get(), QStringLiteral("set PAYE = "), [&] {
            QVERIFY(w.Window->ButtonStop->isVisible());
            QCOMPARE(w.Window->ButtonStop->text(), QStringLiteral("Arrêter"));
            if (escape)
                QTest::keyClick(w.Window.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(w.Window->ButtonStop, Qt::LeftButton);
        });
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY(stop.Seen);
        QVERIFY2(!stop.Ignored, "the stop did not end the commit");
        QVERIFY2(!holder.EndedItself, "the stop did not end the wait: Valider went on once the other transaction ended");
        QCOMPARE(w.Shown, QStringList{QStringLiteral("L'enregistrement a été arrêté : rien n'a été enregistré. Toutes les corrections "
                                                     "restent en attente.")});
        QVERIFY2(w.Window->StatusLabel->text().contains(QStringLiteral("enregistrement arrêté : rien n'a été enregistré")),
                 qPrintable(w.Window->StatusLabel->text()));
        QCOMPARE(w.Data().ChangeCount(), 2);
        QVERIFY(MarkedPending(w, free, PayeColumn));
        QVERIFY(MarkedPending(w, held, PayeColumn));
        // the wallet written before the wait was rolled back with the rest
        QCOMPARE(AllRows(*db), before);
        // the window is usable again
        QVERIFY(!w.Window->Busy());
        QVERIFY(w.Window->Panel1->isEnabled());
        QVERIFY(w.Window->DBGrid1->isEnabled());
        QVERIFY(!w.Window->ButtonStop->isVisible());

        holder.End();
        QCOMPARE(AllRows(*db), before);
        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(Cell(*db, free, "PAYE"), QStringLiteral("11,11"));
        QCOMPARE(Cell(*db, held, "PAYE"), QStringLiteral("22,22"));
    }

    void stopDuringSelection_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Arrêter") << false;
        QTest::newRow("Esc") << true;
    }
    void stopDuringSelection()
    {
        QFETCH(bool, escape);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("PAYE>0"));
        QVERIFY(w.Data().RecordCount() > 0);

        TStopWhenRunning stop(*db, w.Window.get(), QStringLiteral("RDB$FIELDS d"), [&] {
            if (escape)
                QTest::keyClick(w.Window.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(w.Window->ButtonStop, Qt::LeftButton);
        });
        w.Shown.clear();
        w.Select(QLatin1String(EndlessCondition));
        QVERIFY(stop.Seen);
        QVERIFY2(!stop.Ignored, "the stop did not end the selection");
        // a stop is no error: no message, the status says it
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(w.Window->StatusLabel->text(), QStringLiteral("Sélection arrêtée : aucun porte-monnaie chargé."));
        // a selection replaces the wallets, which are shown once all are there: a stopped one
        // leaves none, never part of its rows
        QVERIFY(!w.Data().Active());
        QCOMPARE(w.Window->DBGrid1->model()->rowCount(), 0);
        QVERIFY(!w.Window->Busy());
        QVERIFY(w.Window->Panel1->isEnabled());

        w.Select(QStringLiteral("PAYE>0"));
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(qlonglong(w.Data().RecordCount()), db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where PAYE > 0")).toLongLong());
    }

    void closingTheWindowDuringASelection()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        bool closedAtOnce = true;
        TStopWhenRunning stop(*db, w.Window.get(), QStringLiteral("RDB$FIELDS d"), [&] { closedAtOnce = w.Window->close(); });
        w.Select(QLatin1String(EndlessCondition));
        QVERIFY(stop.Seen);
        QVERIFY2(!stop.Ignored, "closing did not stop the selection");
        // the window waited for the selection to stop, then closed
        QVERIFY(!closedAtOnce);
        QTRY_VERIFY(!w.Window->isVisible());
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QVERIFY(!w.Window->Busy());
        QVERIFY(!w.Data().Active());
    }

    void aServerSilentDuringTheLoginIsStopped_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("Sélectionner, Arrêter") << "select";
        QTest::newRow("Valider, Arrêter") << "valider";
        QTest::newRow("closing the window during Sélectionner") << "close";
    }
    void aServerSilentDuringTheLoginIsStopped()
    {
        // the server takes the connection and never answers the login: the window must not
        // wait for it once the operator stops, or closes
        QFETCH(QString, work);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        if (!db->IsServer())
            QSKIP("the embedded engine runs in the process: there is no server to fall silent");
        const QList<int> ids = WalletsOfDifferentPeople(*db, 2);
        QCOMPARE(ids.size(), 2);
        const QMap<int, QString> before = AllRows(*db);
        TRelay relay(ServerOf(*db));
        TWindow w(*db);
        Through(w, relay, *db);
        if (work == QStringLiteral("valider")) {
            w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
            w.Type(ids[0], PayeColumn, QStringLiteral("11,11"));
        }
        relay.Hold(TRelay::THold::Replies);

        // the stop comes once the server has answered a request that the window never gets;
        // should the window not end, the connection is cut after half a minute and the test fails
        bool stopped = false;
        bool cutNeeded = false;
        bool closedAtOnce = true;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!stopped && w.Window->Busy() && relay.WaitForHeldReplies(0) > 0) {
                stopped = true;
                if (work == QStringLiteral("close"))
                    closedAtOnce = w.Window->close();
                else
                    QTest::mouseClick(w.Window->ButtonStop, Qt::LeftButton);
            } else if (!cutNeeded && clock.elapsed() > 30000) {
                cutNeeded = true;
                relay.Cut();
            }
        });
        poll.start(20);
        w.Shown.clear();
        QTest::mouseClick(work == QStringLiteral("valider") ? w.Window->Valider : w.Window->ButtonSelect, Qt::LeftButton);
        QVERIFY(stopped);
        QVERIFY2(!cutNeeded, "the window waited for the silent server beyond the stop");
        qInfo("the work ended %lld ms after it started", qint64(clock.elapsed()));
        poll.stop();
        QVERIFY(!w.Window->Busy());
        if (work == QStringLiteral("valider")) {
            QCOMPARE(w.Shown, QStringList{QStringLiteral("L'enregistrement a été arrêté : rien n'a été enregistré. Toutes les corrections "
                                                         "restent en attente.")});
            QCOMPARE(w.Data().ChangeCount(), 1);
            QVERIFY(MarkedPending(w, ids[0], PayeColumn));
        } else {
            QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
            QVERIFY(!w.Data().Active());
        }
        if (work == QStringLiteral("close")) {
            QVERIFY(!closedAtOnce);
            QTRY_VERIFY(!w.Window->isVisible());
            return;
        }
        QCOMPARE(AllRows(*db), before);

        // the server answers again: the window works as before
        relay.Cut();
        w.Shown.clear();
        if (work == QStringLiteral("valider")) {
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
            QCOMPARE(Cell(*db, ids[0], "PAYE"), QStringLiteral("11,11"));
        } else {
            w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
            QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
            QCOMPARE(w.Data().RecordCount(), 2);
        }
    }

    void aCommitInDoubtIsReadBackUntilTheServerAnswers_data()
    {
        QTest::addColumn<bool>("stopTheReadBack");
        QTest::addColumn<bool>("silentAttach");
        QTest::newRow("the server back after three refusals") << false << false;
        QTest::newRow("the read-back stopped, then Valider again") << true << false;
        // the server takes the read-back's connection and never answers its attach
        QTest::newRow("the read-back's attach silent and stopped") << true << true;
    }
    void aCommitInDoubtIsReadBackUntilTheServerAnswers()
    {
        // the commit is done but its answer lost, and the server refuses connections for a
        // while: the window tries again, and the operator may stop it; the next Valider then
        // reads back first and takes the corrections found written as written
        QFETCH(bool, stopTheReadBack);
        QFETCH(bool, silentAttach);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        if (!db->IsServer())
            QSKIP("the embedded engine runs in the process: there is no connection to cut");
        db->Execute(QLatin1String(WriteLog));
        const QList<int> ids = WalletsOfDifferentPeople(*db, 2);
        QCOMPARE(ids.size(), 2);
        TRelay relay(ServerOf(*db));
        TWindow w(*db);
        Through(w, relay, *db);
        w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
        const QStringList typed = {QStringLiteral("11,11"), QStringLiteral("22,22")};
        for (int i = 0; i < 2; ++i)
            w.Type(ids[i], PayeColumn, typed[i]);

        QString controllerFailure;
        std::thread controller;
        const auto committed = [&] {
            for (int i = 0; i < 2; ++i)
                if (Cell(*db, ids[i], "PAYE") != typed[i])
                    return false;
            return true;
        };
        const int refusals = silentAttach ? 0 : stopTheReadBack ? 1000000 : 3;
        // the operator stops once the status line says the read is tried again, or once the
        // server has answered the read-back's attach that the window never gets
        bool stopClicked = false;
        QString retryLine;
        std::atomic<qint64> heldBeforeAttach{-1};
        QElapsedTimer sinceStop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!stopTheReadBack || stopClicked || !w.Window->Busy())
                return;
            const bool retried = relay.Refused() >= 2 && w.Window->StatusLabel->text().contains(QStringLiteral("nouvel essai"));
            const bool attachSilent = heldBeforeAttach >= 0 && relay.WaitForHeldReplies(0) > heldBeforeAttach;
            if (silentAttach ? attachSilent : retried) {
                retryLine = w.Window->StatusLabel->text();
                stopClicked = true;
                sinceStop.start();
                QTest::mouseClick(w.Window->ButtonStop, Qt::LeftButton);
            }
        });
        poll.start(20);
        {
            TSqlTrace trace(AfterWrite(1, [&] { relay.Hold(TRelay::THold::Replies); }));
            controller = std::thread([&] {
                if (relay.WaitForHeldReplies(30000) == 0)
                    controllerFailure = QStringLiteral("the server did not answer the commit");
                QElapsedTimer clock;
                clock.start();
                while (controllerFailure.isEmpty() && !committed()) {
                    if (clock.elapsed() > 30000)
                        controllerFailure = QStringLiteral("the server did not commit");
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                relay.RefuseNext(refusals);
                if (silentAttach) {
                    heldBeforeAttach = relay.WaitForHeldReplies(0);
                    relay.Cut(TRelay::THold::Replies);
                } else {
                    relay.Cut();
                }
            });
            w.Shown.clear();
            QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
            controller.join();
            QVERIFY2(controllerFailure.isEmpty(), qPrintable(controllerFailure));
            QVERIFY2(trace.Has(QStringLiteral("commit failed")), qPrintable(trace.Lines().join(u'\n')));
        }
        poll.stop();
        QVERIFY(!w.Window->Busy());
        if (silentAttach) {
            QVERIFY2(stopClicked, "the read-back's attach never reached the server");
            // the stop does not wait for the silent server: the window's own grace, not the give-up
            QVERIFY2(sinceStop.elapsed() < 20000, qPrintable(QString::number(sinceStop.elapsed())));
            qInfo("Valider ended %lld ms after the stop", qint64(sinceStop.elapsed()));
        } else {
            QVERIFY(relay.Refused() >= (stopTheReadBack ? 2 : 3));
        }
        QCOMPARE(w.Shown.size(), 1);
        if (!stopTheReadBack) {
            QVERIFY2(w.Shown1().startsWith(QStringLiteral("La connexion à la base de données a été perdue pendant l'enregistrement, mais les "
                                                          "corrections ont bien été enregistrées (2 modifiés).")),
                     qPrintable(w.Shown1()));
            QCOMPARE(w.Data().ChangeCount(), 0);
            for (int i = 0; i < 2; ++i)
                QCOMPARE(Writes(*db, ids[i]), 1);
            return;
        }
        QVERIFY2(stopClicked, "the status line never said that the read was tried again");
        if (!silentAttach)
            QVERIFY2(retryLine.contains(QStringLiteral("« Arrêter » abandonne")), qPrintable(retryLine));
        QVERIFY2(w.Shown1().startsWith(WalletCorrections::UnknownOutcomeMessage()), qPrintable(w.Shown1()));
        QCOMPARE(w.Data().ChangeCount(), 2);

        // the server back: the next Valider reads back first, finds both written, writes nothing
        relay.RefuseNext(0);
        if (silentAttach)
            relay.Cut();
        w.Shown.clear();
        // a conflict dialog, were one opened, is counted and closed
        int dialogs = 0;
        QTimer conflicts;
        QObject::connect(&conflicts, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<TConflictDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                dialog->reject();
            }
        });
        conflicts.start(10);
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        conflicts.stop();
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(dialogs, 0);
        QCOMPARE(w.Data().ChangeCount(), 0);
        QVERIFY2(w.Window->StatusLabel->text().contains(QStringLiteral("2 corrections étaient déjà enregistrées")),
                 qPrintable(w.Window->StatusLabel->text()));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(Writes(*db, ids[i]), 1);
            QVERIFY(!MarkedPending(w, ids[i], PayeColumn));
        }
    }

    void connectionLostDuringALoadIsToldInFrench()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        if (!db->IsServer())
            QSKIP("the embedded engine runs in the process: there is no connection to cut");
        TRelay relay(ServerOf(*db));
        TWindow w(*db);
        Through(w, relay, *db);
        auto cut = std::make_shared<std::atomic<bool>>(false);
        {
            // cut once the statement runs, before its rows come
            TSqlTrace trace([&relay, cut](const QString& line) {
                if (line.startsWith(QStringLiteral("open cursor")) && !cut->exchange(true))
                    relay.Cut();
            });
            w.Shown.clear();
            w.Select(QStringLiteral("PAYE>0"));
        }
        QVERIFY(cut->load());
        QCOMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().startsWith(QStringLiteral("La connexion à la base de données a été perdue. Aucun porte-monnaie n'a été chargé."
                                                      "\n\nDétail : ")),
                 qPrintable(w.Shown1()));
        QVERIFY(!w.Data().Active());
        QVERIFY(!w.Window->Busy());
        // a new attempt logs in again
        w.Shown.clear();
        w.Select(QStringLiteral("PAYE>0"));
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QVERIFY(w.Data().RecordCount() > 0);
    }

    void nulInTheFreeConditionRunsNothing()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        // were the statement cut at the NUL, "pm.id = 2" would be run alone
        Paste(w, QStringLiteral("pm.id = 2") + QChar(0) + QStringLiteral(" or 1=1"));
        QVERIFY(w.Window->EditWhere->text().contains(QChar(0)));
        w.Shown.clear();
        TSqlTrace trace;
        QTest::mouseClick(w.Window->ButtonSelect, Qt::LeftButton);
        QCOMPARE(w.Shown, QStringList{QStringLiteral("L'instruction contient un caractère nul (\\0) : elle n'est pas envoyée à la base de "
                                                     "données.")});
        QVERIFY2(!trace.Has(QStringLiteral("prepare")), qPrintable(trace.Lines().join(u'\n')));
        QVERIFY(!w.Data().Active());
        QCOMPARE(w.Window->DBGrid1->model()->rowCount(), 0);
        QVERIFY(!w.Window->Busy());
    }

    void longFreeConditionRunsWhole()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const int excluded = db->Scalar(QStringLiteral("select max(ID) from PORTE_MONNAIE")).toInt();
        // the last term, past the first 32 kB, excludes one wallet
        QString condition = QStringLiteral("pm.id>0 and (");
        while (condition.size() < 40000)
            condition += QStringLiteral("pm.id<>-1 and ");
        condition += QStringLiteral("pm.id<>%1)").arg(excluded);
        QVERIFY(condition.lastIndexOf(QStringLiteral("pm.id<>%1").arg(excluded)) > 40000);
        TWindow w(*db);
        Paste(w, condition);
        QCOMPARE(w.Window->EditWhere->text(), condition);
        w.Shown.clear();
        QTest::mouseClick(w.Window->ButtonSelect, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n').left(2000)));
        const QStringList expected = Ids(*db, QStringLiteral("select ID from PORTE_MONNAIE where ID <> %1").arg(excluded));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(LoadedIds(w.Data()), expected);
    }
};

TERVANE_TEST_MAIN(TestWalletFaults)
#include "tst_wallet_faults.moc"
