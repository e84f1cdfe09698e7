// The recovery store of pending corrections: what it keeps comes back exactly, after any
// sequence of actions and across sessions; a second process is refused and a dead one's lock
// is free; a full disk, a read-only folder, a damaged store, a store of another version or of
// another database are each told, and nothing is misread or deleted. A session killed with its
// last actions in the action log alone finds them at the next start.
#include "testsupport/FullDisk.h"
#include "testsupport/TestPrefix.h"
#include "testsupport/WriteHookVfs.h"
#include "data/Journal.h"
#include "data/RecoveryStore.h"
#include "platform/paths/WindowsPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>
#include <atomic>
#include <csignal>
#include <cstring>
#include <limits>
#include <map>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>
#include <utime.h>

Q_DECLARE_METATYPE(TRecoveredWallet)

namespace {

TRecoveryOwner Owner(const QString& database = QStringLiteral("serveur-cantine/3050:D:\\Bases\\ÉCOLE.GDB"))
{
    return {database, QStringLiteral("client"), QStringLiteral("alice")};
}

TRecoveredWallet Wallet(qint32 id, std::int64_t paye, bool deleted = false)
{
    TRecoveredWallet w;
    w.Id = id;
    w.Loaded = {TBcd(1000, 2), TBcd(paye, 2), std::nullopt};
    w.Corrected = {TBcd(1000, 2), TBcd(paye + 250, 2), TBcd(0, 2)};
    w.Deleted = deleted;
    w.Nom = QStringLiteral("NOM %1").arg(id);
    w.Prenom = QStringLiteral("Prénom");
    w.Badge = QString::number(100000 + id);
    w.Service = QStringLiteral("Restauration");
    w.SousService = QString();
    w.Annee = 2026;
    w.Trimestre = 1 + id % 3;
    if (deleted)
        w.Corrected = {};
    return w;
}

std::vector<TRecoveredWallet> Values(const std::map<qint32, TRecoveredWallet>& model)
{
    std::vector<TRecoveredWallet> values;
    for (const auto& [id, w] : model)
        values.push_back(w);
    return values;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs `sql` on the store's file directly, as another tool would.
void Sqlite(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(code == SQLITE_OK, qPrintable(text));
}

QString Describe(const std::vector<TRecoveredWallet>& wallets)
{
    QStringList parts;
    for (const TRecoveredWallet& w : wallets) {
        QStringList amounts;
        for (const auto& a : w.Loaded)
            amounts << (a ? a->ToString(u'.') : QStringLiteral("null"));
        for (const auto& a : w.Corrected)
            amounts << (a ? a->ToString(u'.') : QStringLiteral("null"));
        parts << QStringLiteral("%1%2[%3] %4").arg(w.Id).arg(w.Deleted ? QStringLiteral(" supprimé") : QString(), amounts.join(u' '), w.Nom);
    }
    return parts.join(QStringLiteral("; "));
}

#define COMPARE_WALLETS(actual, expected)                                                                        \
    QVERIFY2((actual) == (expected), qPrintable(QStringLiteral("\n  actual:   %1\n  expected: %2").arg(Describe(actual), Describe(expected))))

// --- A disk that fills up, as SQLite sees it when it cannot be a real small disk -------------

// The store's writes fail as a full disk's do once `Full` is set.
namespace FailingWriter {

std::atomic<bool> Full = false;

int Hook(bool)
{
    return Full ? SQLITE_FULL : SQLITE_OK;
}

void Inject(bool full)
{
    Full = full;
}

} // namespace FailingWriter

// --- A second process that holds a store -----------------------------------------------

int HoldStore(const char* prefix)
{
    WindowsPaths::SetPrefix(QString::fromLocal8Bit(prefix));
    try {
        TRecoveryStore store(Owner());
        std::printf("held\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    } catch (const std::exception& e) {
        std::printf("refused: %s\n", e.what());
        return 1;
    }
}

// --- A session that dies with records only in its action log --------------------------------

// The actions of a session that dies, each with the selection it came from.
struct TCrashedAction {
    const char* Statement;
    std::vector<TRecoveredWallet> Upserted;
    std::vector<qint32> Removed;
};

std::vector<TCrashedAction> CrashedActions()
{
    return {
        {"select 1", {Wallet(1, 100), Wallet(2, 200)}, {}},
        {"select 1", {Wallet(3, 300, true)}, {}},
        // corrected again, another one undone, from a new selection
        {"select 2", {Wallet(1, 150)}, {2}},
        {"select 2", {Wallet(4, 400)}, {}},
    };
}

// What the first `actions` of CrashedActions leave pending, by key.
std::vector<TRecoveredWallet> PendingAfter(size_t actions)
{
    std::map<qint32, TRecoveredWallet> pending;
    const std::vector<TCrashedAction> all = CrashedActions();
    for (size_t i = 0; i < actions; ++i) {
        for (const TRecoveredWallet& w : all[i].Upserted)
            pending[w.Id] = w;
        for (const qint32 key : all[i].Removed)
            pending.erase(key);
    }
    return Values(pending);
}

// One action of more wallets than the log takes, over the keys of CrashedActions too.
std::vector<TRecoveredWallet> LargeAction()
{
    std::vector<TRecoveredWallet> wallets;
    for (qint32 id = 1; id <= qint32(TRecoveryStore::DirectWallets) + 1; ++id)
        wallets.push_back(Wallet(id, 3 * id));
    return wallets;
}

// Records CrashedActions, then dies as a killed process does: no destructor runs, the log is
// neither folded nor removed. "folded again": the log was folded, and the process died before
// it was emptied (its records are found again at the next start).
int RecordAndDie(const char* prefix, const char* how)
{
    WindowsPaths::SetPrefix(QString::fromLocal8Bit(prefix));
    auto* store = new TRecoveryStore(Owner());
    for (const TCrashedAction& action : CrashedActions()) {
        store->SetSelection(QString::fromLatin1(action.Statement));
        if (!store->Record(action.Upserted, action.Removed))
            return 1;
    }
    if (std::strcmp(how, "large action last") == 0 && !store->Record(LargeAction()))
        return 5;
    if (std::strcmp(how, "folded again") == 0) {
        const QString log = store->Path() + QStringLiteral("-actions");
        const QByteArray records = ReadAll(log);
        if (!store->Fold() || QFileInfo(log).size() >= records.size())
            return 2;
        QFile file(log);
        if (!file.open(QIODevice::WriteOnly) || file.write(records) != records.size())
            return 3;
        file.close();
    }
    std::fflush(stdout);
    ::raise(SIGKILL);
    return 4;
}

// The offset of record `n` (from 0) of an action log's bytes.
qsizetype RecordOffset(const QByteArray& log, int n)
{
    qsizetype at = 16;
    for (int i = 0; i < n && at + 8 <= log.size(); ++i)
        at += 8 + qFromLittleEndian<quint32>(log.constData() + at);
    return at;
}

} // namespace

class TestRecoveryStore : public QObject {
    Q_OBJECT
private slots:
    void init() { FPrefix = std::make_unique<TTestPrefix>(); }
    void cleanup() { FPrefix.reset(); }

    // Every value a wallet may hold comes back exactly: amounts at their scale and at the
    // ends of their range, nulls apart from zeros and empty texts, text of every alphabet.
    void valuesComeBackExactly_data()
    {
        QTest::addColumn<TRecoveredWallet>("wallet");
        TRecoveredWallet plain = Wallet(1, 1250);
        QTest::newRow("plain") << plain;
        TRecoveredWallet w = plain;
        w.Id = std::numeric_limits<qint32>::max();
        w.Loaded = {TBcd(std::numeric_limits<std::int64_t>::max(), 2), TBcd(std::numeric_limits<std::int64_t>::min(), 2), TBcd(-1, 2)};
        w.Corrected = {TBcd(999999999999999, 2), TBcd(-999999999999999, 2), TBcd(5, 2)};
        QTest::newRow("ends of the ranges") << w;
        w = plain;
        w.Id = std::numeric_limits<qint32>::min();
        w.Loaded = {TBcd(150, 2), TBcd(15, 1), TBcd(1500, 3)};
        w.Corrected = {TBcd(7, 0), TBcd(1, 18), TBcd(-12345678, 6)};
        QTest::newRow("scales kept") << w;
        w = plain;
        w.Loaded = {std::nullopt, TBcd(0, 2), std::nullopt};
        w.Corrected = {TBcd(0, 2), std::nullopt, TBcd(0, 2)};
        w.Nom = QStringLiteral("");
        w.Prenom = QString();
        w.Annee = std::nullopt;
        w.Trimestre = std::nullopt;
        QTest::newRow("nulls, zeros and empty texts") << w;
        w = plain;
        w.Nom = QStringLiteral("O'Brien; \"Zoë\"\r\nÉlodie ß ✓ 😀");
        w.Service = QStringLiteral("Self ; « midi »");
        w.Badge = QStringLiteral("0007");
        QTest::newRow("text of every kind") << w;
        w = Wallet(42, 0, true);
        QTest::newRow("deleted") << w;
    }
    void valuesComeBackExactly()
    {
        QFETCH(TRecoveredWallet, wallet);
        {
            TRecoveryStore store(Owner());
            store.SetSelection(QStringLiteral("select ... where PAYE>0"));
            QVERIFY(store.Record(std::vector{wallet}));
            COMPARE_WALLETS(store.Current().Wallets, std::vector{wallet});
        }
        TRecoveryStore next(Owner());
        const TRecoveredSet set = next.Recovered();
        COMPARE_WALLETS(set.Wallets, std::vector{wallet});
        QCOMPARE(set.Summary.Statement, QStringLiteral("select ... where PAYE>0"));
        QCOMPARE(set.Summary.Database, Owner().Database);
        QCOMPARE(set.Summary.Account, QStringLiteral("client"));
        QCOMPARE(set.Summary.WorkstationUser, QStringLiteral("alice"));
        QVERIFY(next.Current().Wallets.empty());
    }

    // A random run of actions (cells, pastes, deletions, undos, bulk corrections) against a
    // model of the pending set: the store holds the model after each action, and the next
    // session finds it with its counts and time.
    void actionsLeaveThePendingSet()
    {
        std::map<qint32, TRecoveredWallet> model;
        QRandomGenerator random(20261213);
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        {
            TRecoveryStore store(Owner());
            for (int action = 0; action < 60; ++action) {
                std::vector<TRecoveredWallet> upserted;
                std::vector<qint32> removed;
                const int size = action % 10 == 9 ? 1500 : 1 + int(random.bounded(5));
                for (int i = 0; i < size; ++i) {
                    const qint32 id = qint32(random.bounded(3000));
                    if (random.bounded(4) == 0) {
                        removed.push_back(id);
                        model.erase(id);
                        std::erase_if(upserted, [id](const TRecoveredWallet& w) { return w.Id == id; });
                    } else {
                        TRecoveredWallet w = Wallet(id, qint64(random.bounded(100000)), random.bounded(6) == 0);
                        model[id] = w;
                        std::erase(removed, id);
                        std::erase_if(upserted, [id](const TRecoveredWallet& x) { return x.Id == id; });
                        upserted.push_back(w);
                    }
                }
                QVERIFY(store.Record(upserted, removed));
                if (action % 7 == 0)
                    COMPARE_WALLETS(store.Current().Wallets, Values(model));
            }
            COMPARE_WALLETS(store.Current().Wallets, Values(model));
        }
        const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
        TRecoveryStore next(Owner());
        const TRecoverySummary summary = next.RecoveredSummary();
        const TRecoveredSet set = next.Recovered();
        COMPARE_WALLETS(set.Wallets, Values(model));
        int deleted = 0;
        for (const auto& [id, w] : model)
            deleted += w.Deleted ? 1 : 0;
        QCOMPARE(summary.Wallets, int(model.size()));
        QCOMPARE(summary.Deleted, deleted);
        QCOMPARE(summary.Modified, int(model.size()) - deleted);
        QCOMPARE(set.Summary.Wallets, summary.Wallets);
        QVERIFY2(summary.RecordedAt >= before && summary.RecordedAt <= after, qPrintable(summary.RecordedAt.toString(Qt::ISODateWithMs)));
    }

    // "Plus tard": a new session works beside what earlier ones left, and clearing its own
    // corrections leaves theirs; the next start finds each key's last version.
    void earlierSessionsAreKeptApart()
    {
        const TRecoveredWallet a = Wallet(1, 100), b = Wallet(2, 200), b2 = Wallet(2, 999), c = Wallet(3, 300, true);
        {
            TRecoveryStore first(Owner());
            QVERIFY(first.Record(std::vector{a, b}));
        }
        {
            TRecoveryStore second(Owner());
            QCOMPARE(second.RecoveredSummary().Wallets, 2);
            QVERIFY(second.Record(std::vector{b2, c}));
            QVERIFY(second.Clear());
            COMPARE_WALLETS(second.Recovered().Wallets, (std::vector{a, b}));
            QVERIFY(second.Record(std::vector{b2, c}));
        }
        TRecoveryStore third(Owner());
        COMPARE_WALLETS(third.Recovered().Wallets, (std::vector{a, b2, c}));
        const TRecoverySummary summary = third.RecoveredSummary();
        QCOMPARE(summary.Wallets, 3);
        QCOMPARE(summary.Modified, 2);
        QCOMPARE(summary.Deleted, 1);

        // "Reprendre": the wallets pending again are this session's; the rest goes
        QVERIFY(third.Record(std::vector{a}));
        QVERIFY(third.ForgetRecovered());
        QVERIFY(third.Recovered().Wallets.empty());
        COMPARE_WALLETS(third.Current().Wallets, std::vector{a});
    }

    // Remove drops the written keys only; Clear everything of the session.
    void removeAndClear()
    {
        TRecoveryStore store(Owner());
        const TRecoveredWallet a = Wallet(1, 100), b = Wallet(2, 200), c = Wallet(3, 300, true);
        QVERIFY(store.Record(std::vector{a, b, c}));
        QVERIFY(store.Remove(std::vector<qint32>{1, 3, 77}));
        COMPARE_WALLETS(store.Current().Wallets, std::vector{b});
        QVERIFY(store.Clear());
        QVERIFY(store.Current().Wallets.empty());
    }

    // "Abandonner": the recovered corrections go to a CSV file of the journal's dialect next to
    // the store, stamped with their session's time, and leave it; archives older than 30 days
    // go, other files stay.
    void abandonArchivesThenForgets()
    {
        const TRecoveredWallet modified = Wallet(7, 1250), deleted = Wallet(8, 300, true);
        QDateTime recordedAt;
        {
            TRecoveryStore first(Owner());
            QVERIFY(first.Record(std::vector{modified, deleted}));
            recordedAt = first.Current().Summary.RecordedAt;
        }
        const QString folder = TRecoveryStore::Folder();
        const auto age = [&](const QString& name, int days) {
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            file.close();
            const time_t when = ::time(nullptr) - time_t(days) * 86400;
            const utimbuf times{when, when};
            QCOMPARE(::utime(QFile::encodeName(file.fileName()).constData(), &times), 0);
        };
        age(QStringLiteral("alice-x-abandon-20000101-000000.csv"), 31);
        age(QStringLiteral("alice-x-abandon-20000102-000000.csv"), 29);
        age(QStringLiteral("notes.csv"), 400);

        TRecoveryStore store(Owner());
        const TRecoveredWallet current = Wallet(9, 1);
        QVERIFY(store.Record(std::vector{current}));
        const QString archive = store.ArchiveRecovered();
        QCOMPARE(QFileInfo(archive).path(), folder);
        QVERIFY(store.Recovered().Wallets.empty());
        COMPARE_WALLETS(store.Current().Wallets, std::vector{current});

        const QByteArray content = ReadAll(archive);
        QVERIFY(content.startsWith(TJournal::Opening()));
        const QStringList lines = QString::fromUtf8(content.mid(TJournal::Opening().size())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QString stamp = recordedAt.toString(QStringLiteral("dd/MM/yyyy;HH:mm:ss"));
        QCOMPARE(lines[0], stamp + QStringLiteral(";alice;client;") + Owner().Database
                               + QStringLiteral(";7;NOM 7;Prénom;Restauration;;2026;2;modification;10,00;10,00;12,50;15,00;;0,00;100007"));
        QCOMPARE(lines[1], stamp + QStringLiteral(";alice;client;") + Owner().Database
                               + QStringLiteral(";8;NOM 8;Prénom;Restauration;;2026;3;suppression;10,00;;3,00;;;;100008"));

        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/alice-x-abandon-20000101-000000.csv")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/alice-x-abandon-20000102-000000.csv")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/notes.csv")));
    }

    // A live window's store is never taken over, by another process nor by this one; a dead
    // process's lock is free again.
    void oneProcessAtATime()
    {
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-store"), WindowsPaths::Prefix()});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine(), QByteArray("held\n"));
        try {
            TRecoveryStore second(Owner());
            QFAIL("a second process took the store");
        } catch (const ERecoveryStoreError& e) {
            QCOMPARE(e.Kind(), ERecoveryStoreError::TKind::Busy);
            QVERIFY2(e.Message().contains(QStringLiteral("déjà protégées par une autre fenêtre du programme (processus %1)").arg(holder.processId())),
                     qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(Owner().Database), qPrintable(e.Message()));
        }
        // another database of the same user is another store
        TRecoveryStore other(Owner(QStringLiteral("/srv/autre.gdb")));

        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(30000));
        TRecoveryStore mine(Owner());
        QVERIFY(mine.Record(std::vector{Wallet(1, 1)}));
        try {
            TRecoveryStore again(Owner());
            QFAIL("the same process took its own store twice");
        } catch (const ERecoveryStoreError& e) {
            QCOMPARE(e.Kind(), ERecoveryStoreError::TKind::Busy);
        }
    }

    // A session killed with its last actions in the action log only: the next start finds them
    // all, what a crash cut short is left out, a damaged log is moved aside and what precedes
    // the damage kept; records folded before the crash and found again change nothing.
    void killedSessionsLogComesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("actionsKept");
        QTest::addColumn<bool>("told");
        QTest::newRow("log only") << "killed" << "" << 4 << false;
        QTest::newRow("the last record cut short") << "killed" << "cut" << 3 << false;
        QTest::newRow("the second record damaged") << "killed" << "flipped" << 1 << true;
        QTest::newRow("no log of ours") << "killed" << "garbage" << 0 << true;
        QTest::newRow("folded, killed before the log was emptied") << "folded again" << "" << 4 << false;
        // written in the database, past the log's records of the same wallets
        QTest::newRow("a large action last") << "large action last" << "" << 4 << false;
    }
    void killedSessionsLogComesBack()
    {
        QFETCH(QString, how);
        QFETCH(QString, damage);
        QFETCH(int, actionsKept);
        QFETCH(bool, told);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--record-and-die"), WindowsPaths::Prefix(), how});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QString log = TRecoveryStore::FileFor(Owner()) + QStringLiteral("-actions");
        QByteArray bytes = ReadAll(log);
        std::vector<TRecoveredWallet> expected = PendingAfter(size_t(actionsKept));
        if (how == QStringLiteral("large action last")) {
            // the log was folded before it, and left empty
            QCOMPARE(bytes.size(), 16);
            expected = LargeAction();
        } else {
            QVERIFY(bytes.size() > RecordOffset(bytes, 3));
        }
        if (damage == QStringLiteral("cut")) {
            bytes.chop(5);
        } else if (damage == QStringLiteral("flipped")) {
            // a bit of the first wallet's key: only the record's check can tell
            const qsizetype key = RecordOffset(bytes, 1) + 8 + 1 + 8 + 8 + 1 + 4 + 3;
            bytes[key] = char(bytes[key] ^ 0x10);
        } else if (damage == QStringLiteral("garbage")) {
            bytes = QByteArray(bytes.size(), '\x5a');
        }
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        TRecoveryStore store(Owner());
        const TRecoveredSet recovered = store.Recovered();
        COMPARE_WALLETS(recovered.Wallets, expected);
        if (actionsKept > 0 && how != QStringLiteral("large action last"))
            QCOMPARE(recovered.Summary.Statement, QString::fromLatin1(CrashedActions()[size_t(actionsKept) - 1].Statement));
        if (!told) {
            QCOMPARE(store.Notice(), QString());
        } else {
            QVERIFY2(store.Notice().startsWith(QStringLiteral("Le journal des dernières corrections non validées était endommagé")),
                     qPrintable(store.Notice()));
            const QStringList aside = QDir(TRecoveryStore::Folder()).entryList({QFileInfo(log).fileName() + QStringLiteral(".endommage-*")});
            QCOMPARE(aside.size(), 1);
            QVERIFY2(store.Notice().contains(aside.first()), qPrintable(store.Notice()));
            QVERIFY(ReadAll(TRecoveryStore::Folder() + u'/' + aside.first()) == bytes);
        }
        // this session records on a log of its own, and is found whole in the next one
        QVERIFY(store.Record(std::vector{Wallet(9, 9)}));
        COMPARE_WALLETS(store.Current().Wallets, std::vector{Wallet(9, 9)});
    }

    // An action log of a later format is neither read nor changed, and its store not taken.
    void actionLogOfAnotherVersionIsLeftAlone()
    {
        {
            TRecoveryStore store(Owner());
            QVERIFY(store.Record(std::vector{Wallet(1, 1)}));
        }
        const QString log = TRecoveryStore::FileFor(Owner()) + QStringLiteral("-actions");
        QByteArray header("TvRcLog\n\x02\0\0\0\0\0\0\0", 16);
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(header + QByteArray(40, '\x01'));
        file.close();
        const QByteArray before = ReadAll(log);
        try {
            TRecoveryStore store(Owner());
            QFAIL("the store was taken");
        } catch (const ERecoveryStoreError& e) {
            QCOMPARE(e.Kind(), ERecoveryStoreError::TKind::OtherVersion);
            QVERIFY2(e.Message().contains(QStringLiteral("(format 2 ; cette version lit le format 1)")), qPrintable(e.Message()));
        }
        QVERIFY(ReadAll(log) == before);
    }

    // A disk that fills up: the failing record leaves the store as the last good one left it,
    // the operator is told once, work goes on; later records are refused until the whole
    // pending set is written again, then protection resumes.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("smallDisk");
        // as root a real small disk, otherwise the failing writer injected in its place
        QTest::newRow("full disk") << true;
        QTest::newRow("failing writer") << false;
    }
    void fullDisk()
    {
        QFETCH(bool, smallDisk);
        FPrefix.reset();
        TWriteHookVfs shim(FailingWriter::Hook);
        const auto healed = qScopeGuard([] { FailingWriter::Inject(false); });
        std::unique_ptr<TFullDisk> disk;
        std::unique_ptr<TTestPrefix> ordinary;
        if (smallDisk)
            disk = std::make_unique<TFullDisk>(FailingWriter::Inject);
        else
            ordinary = std::make_unique<TTestPrefix>();
        const auto fill = [&] {
            if (disk)
                disk->Fill();
            else
                FailingWriter::Inject(true);
        };
        const auto free = [&] {
            if (disk)
                disk->Free();
            else
                FailingWriter::Inject(false);
        };

        std::vector<TRecoveredWallet> pending{Wallet(1, 100), Wallet(2, 200, true), Wallet(3, 300)};
        TRecoveryStore store(Owner());
        QVERIFY(store.Record(pending));
        fill();

        // a large paste that cannot fit
        std::vector<TRecoveredWallet> paste;
        for (qint32 id = 10; id < 4010; ++id) {
            paste.push_back(Wallet(id, id));
            paste.back().Nom = QString(60, u'N');
        }
        QVERIFY(!store.Record(paste));
        QVERIFY(!store.Protected());
        const QString warning = store.TakeWarning();
        QVERIFY2(warning.contains(QStringLiteral("Les corrections ne sont plus protégées contre un arrêt brutal du programme")), qPrintable(warning));
        QVERIFY2(warning.contains(QDir::toNativeSeparators(store.Path())), qPrintable(warning));
        QVERIFY2(warning.contains(QStringLiteral("Détail : database or disk is full")), qPrintable(warning));
        QCOMPARE(store.TakeWarning(), QString());
        // the store still holds the last good moment, never a part of the failed action
        COMPARE_WALLETS(store.Current().Wallets, pending);

        // a small action after the failure is refused, not written over a missing one
        QVERIFY(!store.Record(std::vector{Wallet(5, 5)}));
        QCOMPARE(store.TakeWarning(), QString());

        free();
        QVERIFY(!store.Record(std::vector{Wallet(6, 6)}));
        pending.insert(pending.end(), paste.begin(), paste.begin() + 100);
        pending.push_back(Wallet(5, 5));
        QVERIFY(store.Rewrite(pending));
        QVERIFY(store.Protected());
        std::sort(pending.begin(), pending.end(), [](const auto& x, const auto& y) { return x.Id < y.Id; });
        COMPARE_WALLETS(store.Current().Wallets, pending);

        // lost again: told again
        fill();
        QVERIFY(!store.Record(paste));
        QVERIFY(!store.TakeWarning().isEmpty());
    }

    // A store that cannot be made: the window is told, and works without it.
    void readOnlyFolder_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new store") << false;
        QTest::newRow("existing store") << true;
    }
    void readOnlyFolder()
    {
        QFETCH(bool, existing);
        if (existing) {
            TRecoveryStore store(Owner());
            QVERIFY(store.Record(std::vector{Wallet(1, 1)}));
        }
        const QString folder = WindowsPaths::Prefix();
        bool mounted = false;
        if (::geteuid() == 0) {
            // root writes through permissions: the folder is a read-only view of itself
            mounted = ::mount(QFile::encodeName(folder).constData(), QFile::encodeName(folder).constData(), nullptr, MS_BIND, nullptr) == 0
                && ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
            QVERIFY2(mounted, std::strerror(errno));
        } else {
            QVERIFY(QFile::setPermissions(existing ? TRecoveryStore::Folder() : folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const auto restore = qScopeGuard([&] {
            if (mounted)
                ::umount(QFile::encodeName(folder).constData());
            else
                QFile::setPermissions(existing ? TRecoveryStore::Folder() : folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        try {
            TRecoveryStore store(Owner());
            QFAIL("a store was opened in a read-only folder");
        } catch (const ERecoveryStoreError& e) {
            QCOMPARE(e.Kind(), ERecoveryStoreError::TKind::Unavailable);
            QVERIFY2(e.Message().startsWith(QStringLiteral("Les corrections ne seront pas protégées contre un arrêt brutal du programme")),
                     qPrintable(e.Message()));
        }
    }

    // What lies at the store's place and is not a store in good health is moved aside, byte
    // for byte, and a new store started; an empty file is simply a new store.
    void damagedStoreIsMovedAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("told");
        QTest::newRow("not a database") << QStringLiteral("garbage") << true;
        QTest::newRow("cut short") << QStringLiteral("truncated") << true;
        QTest::newRow("pages overwritten") << QStringLiteral("scribbled") << true;
        QTest::newRow("another program's database") << QStringLiteral("foreign") << true;
        QTest::newRow("empty file") << QStringLiteral("empty") << false;
    }
    void damagedStoreIsMovedAside()
    {
        QFETCH(QString, damage);
        QFETCH(bool, told);
        const QString path = TRecoveryStore::FileFor(Owner());
        QDir().mkpath(TRecoveryStore::Folder());
        if (damage == QStringLiteral("truncated") || damage == QStringLiteral("scribbled")) {
            TRecoveryStore store(Owner());
            std::vector<TRecoveredWallet> many;
            for (qint32 id = 1; id <= 2000; ++id)
                many.push_back(Wallet(id, id));
            QVERIFY(store.Record(many));
        }
        QFile file(path);
        if (damage == QStringLiteral("garbage")) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(10000, '\x5a'));
        } else if (damage == QStringLiteral("truncated")) {
            QVERIFY(file.resize(file.size() / 2));
        } else if (damage == QStringLiteral("scribbled")) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(4096 * 3));
            file.write(QByteArray(4096 * 4, '\x5a'));
        } else if (damage == QStringLiteral("foreign")) {
            Sqlite(path, "create table notes (text text); insert into notes values ('mine');");
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        file.close();
        const QByteArray before = ReadAll(path);

        TRecoveryStore store(Owner());
        if (!told) {
            QCOMPARE(store.Notice(), QString());
        } else {
            QVERIFY2(store.Notice().startsWith(QStringLiteral("Le fichier de sauvegarde des corrections non validées était endommagé")),
                     qPrintable(store.Notice()));
            const QStringList aside = QDir(TRecoveryStore::Folder()).entryList({QFileInfo(path).fileName() + QStringLiteral(".endommage-*")});
            QCOMPARE(aside.size(), 1);
            QVERIFY2(store.Notice().contains(aside.first()), qPrintable(store.Notice()));
            QVERIFY(ReadAll(TRecoveryStore::Folder() + u'/' + aside.first()) == before);
        }
        QVERIFY(store.Recovered().Wallets.empty());
        QVERIFY(store.Record(std::vector{Wallet(1, 1)}));
        COMPARE_WALLETS(store.Current().Wallets, std::vector{Wallet(1, 1)});
    }

    // A store of another format, or of another database, is refused and left as it is.
    void refusedStoresAreLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("newer format") << QByteArray("pragma user_version = 2") << int(ERecoveryStoreError::TKind::OtherVersion)
                                      << QStringLiteral("a été écrit par une autre version du programme (format 2 ; cette version lit le format 1)");
        QTest::newRow("format 0") << QByteArray("pragma user_version = 0") << int(ERecoveryStoreError::TKind::OtherVersion)
                                  << QStringLiteral("(format 0 ;");
        QTest::newRow("another database") << QByteArray("update owner set database = 'ailleurs:/autre.gdb'")
                                          << int(ERecoveryStoreError::TKind::OtherDatabase)
                                          << QStringLiteral("appartient à une autre base de données (« ailleurs:/autre.gdb »)");
    }
    void refusedStoresAreLeftAlone()
    {
        QFETCH(QByteArray, change);
        QFETCH(int, kind);
        QFETCH(QString, told);
        {
            TRecoveryStore store(Owner());
            QVERIFY(store.Record(std::vector{Wallet(1, 1)}));
        }
        const QString path = TRecoveryStore::FileFor(Owner());
        Sqlite(path, change.constData());
        const QStringList files = QDir(TRecoveryStore::Folder()).entryList(QDir::Files);
        const QByteArray before = ReadAll(path);
        try {
            TRecoveryStore store(Owner());
            QFAIL("the store was taken");
        } catch (const ERecoveryStoreError& e) {
            QCOMPARE(int(e.Kind()), kind);
            QVERIFY2(e.Message().contains(told), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(QStringLiteral("il n'est ni lu ni modifié")), qPrintable(e.Message()));
        }
        QVERIFY(ReadAll(path) == before);
        QCOMPARE(QDir(TRecoveryStore::Folder()).entryList(QDir::Files), files);
    }

    // An amount that is not exactly one the store wrote is never read as some other amount.
    void amountsAreNeverMisread_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("exponent") << QByteArray("1.5e3");
        QTest::newRow("comma") << QByteArray("12,50");
        QTest::newRow("blank") << QByteArray(" 12.50");
        QTest::newRow("leading zero") << QByteArray("012.50");
        QTest::newRow("plus sign") << QByteArray("+12.50");
        QTest::newRow("negative zero") << QByteArray("-0.00");
        QTest::newRow("point alone") << QByteArray("12.");
        QTest::newRow("beyond 64 bits") << QByteArray("92233720368547758.08");
        QTest::newRow("hexadecimal") << QByteArray("0x10");
    }
    void amountsAreNeverMisread()
    {
        QFETCH(QByteArray, text);
        {
            TRecoveryStore store(Owner());
            QVERIFY(store.Record(std::vector{Wallet(1, 1)}));
        }
        Sqlite(TRecoveryStore::FileFor(Owner()), ("update wallet set paye = '" + text + "'").constData());
        TRecoveryStore store(Owner());
        QCOMPARE(store.RecoveredSummary().Wallets, 1);
        try {
            const TRecoveredSet set = store.Recovered();
            QFAIL(qPrintable(QStringLiteral("read as %1").arg(Describe(set.Wallets))));
        } catch (const ERecoveryStoreError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("montant illisible")), qPrintable(e.Message()));
        }
    }

    // One store per database and workstation user, in the program's folder of the prefix.
    void storeNames()
    {
        const QString a = TRecoveryStore::FileFor(Owner(QStringLiteral("serveur/3050:/srv/data.gdb")));
        QCOMPARE(QFileInfo(a).path(), WindowsPaths::Prefix() + QStringLiteral("/maj-porte-monnaie/corrections"));
        QVERIFY2(QFileInfo(a).fileName().startsWith(QStringLiteral("alice-data.gdb-")), qPrintable(a));
        QVERIFY(a.endsWith(QStringLiteral(".sqlite")));
        QVERIFY(a != TRecoveryStore::FileFor(Owner(QStringLiteral("autre/3050:/srv/data.gdb"))));
        TRecoveryOwner bob = Owner(QStringLiteral("serveur/3050:/srv/data.gdb"));
        bob.WorkstationUser = QStringLiteral("bob");
        QVERIFY(a != TRecoveryStore::FileFor(bob));
        TRecoveryOwner otherAccount = Owner(QStringLiteral("serveur/3050:/srv/data.gdb"));
        otherAccount.Account = QStringLiteral("sysdba");
        QCOMPARE(TRecoveryStore::FileFor(otherAccount), a);
    }

private:
    std::unique_ptr<TTestPrefix> FPrefix;
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--hold-store") == 0)
        return HoldStore(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--record-and-die") == 0)
        return RecordAndDie(argv[2], argv[3]);
    TApplication app(argc, argv);
    TestEnvironment::Init();
    TestRecoveryStore test;
    return TestEnvironment::Finish(QTest::qExec(&test, argc, argv));
}

#include "tst_recovery_store.moc"
