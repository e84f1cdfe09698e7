// The wallet window and its recovery store: every action that changes the pending corrections
// is in the store when the action returns, a written Valider and the operator's own decisions
// take them out, and the next window offers them back: « Reprendre » gives the pending set the
// operator had, wallets changed meanwhile going to the conflicts' settlement.
#include "testsupport/WalletWindow.h"
#include "testsupport/PendingSet.h"
#include "data/Journal.h"
#include "data/RecoveryStore.h"
#include "editor/ConflictDialog.h"
#include "editor/RecoveryLink.h"
#include "platform/values/Bcd.h"

#include <QDir>
#include <QFile>

namespace {

// Builds the owner identity a recovery store is opened under: the test database's connection
// string, the account "client" and the workstation user as the journal reports it.
// closingWithAbandonClearsThem opens a second store with this owner to read what a closed window
// left behind, and secondWindowTakesNoOwnership opens one before any window starts.
TRecoveryOwner OwnerOf(const TTestDatabase& db)
{
    return {db.DatabaseString(), QStringLiteral("client"), TJournal::WorkstationUser()};
}

using PendingSet::Of;

// Returns the pending set as the window's store holds it, in the same PendingSet::Of text form as
// Of(w.Data()), so the two compare string for string. When the window has no store, the single
// marker "<no store>" comes back, so a comparison with an empty list fails instead of passing
// unnoticed.
QStringList Stored(const TWindow& w)
{
    TRecoveryStore* store = w.Window->Recovery()->Store();
    return store ? Of(store->Current()) : QStringList{QStringLiteral("<no store>")};
}

// The grid gets the focus before the current index moves, so that a following Ctrl+Delete key
// click or RevertCurrent acts on this wallet's row; RowOf maps the wallet key to its grid row.
void Select(TWindow& w, int id)
{
    w.Window->DBGrid1->setFocus();
    w.Window->DBGrid1->setCurrentIndex(w.Window->DBGrid1->model()->index(w.RowOf(id), 0));
}

// Three wallets with amounts, by key.
QList<int> ThreeWallets(const TTestDatabase& db)
{
    // Only wallets with both amounts positive and an earlier balance that is not null are picked,
    // at most three by "rows 3". If fewer rows come back, value() gives an empty string and toInt
    // turns the missing keys into 0.
    const QStringList ids = Ids(db, QStringLiteral("select ID from PORTE_MONNAIE where PAYE > 0 and CONSOMME > 0 and SOLDE_ANTERIEUR is not null "
                                                  "rows 3"));
    return {ids.value(0).toInt(), ids.value(1).toInt(), ids.value(2).toInt()};
}

} // namespace

class TestRecoveryWindow : public QObject {
    Q_OBJECT
private slots:
    // After each action, step checks that the window's pending set and the store's are equal and
    // of the expected size. The actions run in this order: typing, a deletion, an undo, the log
    // folded during a pause, a refused Valider, a settled Valider, a written Valider, undo-all and
    // a new selection.
    void everyActionIsRecordedAtOnce()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QList<int> ids = ThreeWallets(*db);
        const int a = ids[0], b = ids[1], c = ids[2];
        TWindow w(*db);
        // The store must exist before anything is selected; without it, Stored returns the marker
        // and every step would fail.
        QVERIFY(w.Window->Recovery()->Store());
        w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
        QCOMPARE(w.Data().RecordCount(), 3);
        QCOMPARE(Stored(w), QStringList());

        // ChangeCount counts wallets with a pending change, not cells, so a second cell of an
        // already corrected wallet keeps the count. On a mismatch, the failure message names the
        // step and shows both sets joined by ';'.
        const auto step = [&](const char* what, int count) {
            QCOMPARE(w.Data().ChangeCount(), count);
            const QStringList pending = Of(w.Data());
            QVERIFY2(Stored(w) == pending, qPrintable(QStringLiteral("%1: store %2, window %3")
                                                          .arg(QLatin1String(what), Stored(w).join(u';'), pending.join(u';'))));
        };
        w.Type(a, PayeColumn, QStringLiteral("12,34"));
        step("a cell", 1);
        // The stored line reads "id: loaded solde|payé|conso -> corrected", built from the
        // database's values through Cell. Only PAYE differs: a wallet loaded as 5,00|10,00|3,00 is
        // stored as "id: 5,00|10,00|3,00 -> 5,00|12,34|3,00".
        QCOMPARE(Stored(w).first(), QStringLiteral("%1: %2|%3|%4 -> %2|12,34|%4")
                                        .arg(a)
                                        .arg(Cell(*db, a, "SOLDE_ANTERIEUR"), Cell(*db, a, "PAYE"), Cell(*db, a, "CONSOMME")));
        w.Type(b, ConsoColumn, QStringLiteral("5"));
        step("a second wallet", 2);
        w.Type(a, ConsoColumn, QStringLiteral("1,10"));
        // Still 2: wallet a was already pending, so its second corrected cell adds no wallet.
        step("a second cell of the first wallet", 2);
        Select(w, c);
        // Ctrl+Delete on the current wallet c deletes it, and a deletion counts as a pending
        // change, so the count goes to 3.
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        step("a deletion", 3);
        Select(w, b);
        // RevertCurrent undoes only the current wallet b, so a's correction and c's deletion stay
        // pending.
        w.Window->RevertCurrent();
        step("an undo", 2);
        // the store's action log goes into its database in the pause that follows
        TRecoveryStore* store = w.Window->Recovery()->Store();
        // Right after the actions the log holds bytes. It must drop to zero within ten seconds,
        // and step then confirms that folding the log lost nothing.
        QVERIFY(store->LogBytes() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(store->LogBytes(), qint64(0), 10000);
        step("the log folded in a pause", 2);

        // who and what: the selection's statement, the database and account, never the password
        const TRecoveredSet current = w.Window->Recovery()->Store()->Current();
        QCOMPARE(current.Summary.Statement, w.Window->SQLQuery1->SQL);
        QCOMPARE(current.Summary.Database, db->DatabaseString());
        QCOMPARE(current.Summary.Account, QStringLiteral("client"));
        QCOMPARE(current.Summary.WorkstationUser, TJournal::WorkstationUser());
        QVERIFY(current.Summary.RecordedAt.secsTo(QDateTime::currentDateTime()) < 60);
        // The password check runs only when there is one, since an empty password would be found
        // in any bytes.
        if (!db->ClientPassword().isEmpty()) {
            QFile file(w.Window->Recovery()->Store()->Path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            // The store file and its "-wal" and "-actions" companions are searched together; a
            // companion that cannot be opened is skipped.
            for (const char* suffix : {"-wal", "-actions"}) {
                QFile log(file.fileName() + QLatin1String(suffix));
                if (log.open(QIODevice::ReadOnly))
                    bytes += log.readAll();
            }
            const QString password = db->ClientPassword();
            QVERIFY(!bytes.contains(password.toUtf8()));
            // the action log keeps its texts in UTF-16
            QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));
        }

        // a refused Valider keeps them: somebody else changed a wallet meanwhile
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = PAYE + 1 where ID = %1").arg(a));
        // The handler is registered before the click because the conflict dialog runs modally
        // inside it. LeaveButton leaves the conflict, so nothing is written and both pending
        // wallets must still be in the store.
        WhenModal<TConflictDialog>([](TConflictDialog* dialog) { QTest::mouseClick(dialog->LeaveButton, Qt::LeftButton); });
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // Valider runs until Busy clears, so the store is compared only after it has finished.
        QTRY_VERIFY(!w.Window->Busy());
        step("a refused Valider", 2);
        // the conflict settled: the correction kept on top of the current values
        WhenModal<TConflictDialog>([](TConflictDialog* dialog) { QTest::mouseClick(dialog->KeepButton, Qt::LeftButton); });
        // Keep settles the conflict but writes nothing yet, so two wallets are still pending; the
        // third Valider below is the one that writes.
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QTRY_VERIFY(!w.Window->Busy());
        step("a conflict settled", 2);
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QTRY_VERIFY(!w.Window->Busy());
        step("a written Valider", 0);
        // The written PAYE reads back in the French form that was typed, and wallet c's deletion
        // removed its row.
        QCOMPARE(Cell(*db, a, "PAYE"), QStringLiteral("12,34"));
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID = %1").arg(c)).toInt(), 0);

        // the operator's own decisions to drop them; the window active again after the dialogs
        QApplication::setActiveWindow(w.Window.get());
        QVERIFY(QTest::qWaitForWindowActive(w.Window.get()));
        // Typing needs the window active again after the modal dialogs took the activation.
        w.Type(a, PayeColumn, QStringLiteral("3"));
        w.Type(b, PayeColumn, QStringLiteral("4"));
        step("two cells again", 2);
        // The scripted dialogs answer yes by default, so RevertAll empties both the window and the
        // store.
        w.Window->RevertAll();
        step("« Annuler toutes les corrections »", 0);
        w.Type(a, PayeColumn, QStringLiteral("3"));
        step("a cell again", 1);
        // With a correction pending, Sélectionner asks first; the scripted yes lets the reload go
        // ahead. Active confirms the data set reopened, and step confirms the store was emptied
        // with it.
        QTest::mouseClick(w.Window->ButtonSelect, Qt::LeftButton);
        QTRY_VERIFY(!w.Window->Busy());
        QVERIFY(w.Data().Active());
        step("Sélectionner after yes", 0);
    }

    // Each row names what happens to wallet a in the database between the two sessions; an empty
    // string means nothing happens.
    void resumedAtTheNextStart_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing changed") << "";
        QTest::newRow("a wallet changed by another workstation") << "changed";
        QTest::newRow("a correction already written") << "written";
        QTest::newRow("a wallet deleted by another workstation") << "deleted";
    }
    void resumedAtTheNextStart()
    {
        QFETCH(QString, meanwhile);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QList<int> ids = ThreeWallets(*db);
        const int a = ids[0], b = ids[1], c = ids[2];
        // Holds the first session's pending set, which the resumed window must reproduce when
        // nothing changed meanwhile.
        QStringList before;
        {
            TWindow w(*db);
            w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
            w.Type(a, PayeColumn, QStringLiteral("12,34"));
            w.Type(b, ConsoColumn, QStringLiteral("5,5"));
            Select(w, c);
            QTest::keyClick(w.Window->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            before = Of(w.Data());
            QCOMPARE(before.size(), 3);
            // the system ends the program: no question, the corrections kept
            w.Shown.clear();
            w.Window->EndKeepingCorrections();
            QVERIFY(!w.Window->isVisible());
            QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        }
        // "changed" touches CONSOMME of a, the correction is on PAYE; "written" stores exactly the
        // 12,34 the operator typed; "deleted" removes a.
        if (meanwhile == QStringLiteral("changed"))
            db->Execute(QStringLiteral("update PORTE_MONNAIE set CONSOMME = CONSOMME + 2 where ID = %1").arg(a));
        else if (meanwhile == QStringLiteral("written"))
            db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = 12.34 where ID = %1").arg(a));
        else if (meanwhile == QStringLiteral("deleted"))
            db->Execute(QStringLiteral("delete from PORTE_MONNAIE where ID = %1").arg(a));
        // Read after the change, so the "changed" case can check that the resumed grid shows the
        // other workstation's CONSOMME.
        const QString conso = Cell(*db, a, "CONSOMME");

        int conflicts = 0;
        // A handler is registered only where a conflict dialog is expected: Drop for a deleted
        // wallet, Keep for a changed one. conflicts counts how many dialogs appeared.
        if (meanwhile == QStringLiteral("changed") || meanwhile == QStringLiteral("deleted"))
            WhenModal<TConflictDialog>([&conflicts, meanwhile](TConflictDialog* dialog) {
                ++conflicts;
                QTest::mouseClick(meanwhile == QStringLiteral("deleted") ? dialog->DropButton : dialog->KeepButton, Qt::LeftButton);
            });
        TWindow w(*db);
        QTRY_VERIFY(w.Data().Active());
        QTRY_VERIFY(!w.Window->Busy());
        // The resume question can be shown while the window is being built, so both lists are
        // searched. Only its start and end are checked, since the middle carries the date of the
        // earlier session; the counts are 3 wallets, 2 modified and 1 deleted.
        const QStringList shown = w.ShownAtStart + w.Shown;
        QVERIFY2(shown.value(0).startsWith(QStringLiteral("Des corrections non validées du ")), qPrintable(shown.join(u'\n')));
        QVERIFY2(shown.value(0).endsWith(QStringLiteral(" : 3 porte-monnaie (2 modifiés, 1 supprimé). Voulez-vous les reprendre ?")),
                 qPrintable(shown.value(0)));

        if (meanwhile.isEmpty()) {
            QCOMPARE(Of(w.Data()), before);
        } else if (meanwhile == QStringLiteral("changed")) {
            QTRY_COMPARE(conflicts, 1);
            // kept on top of what the other workstation wrote
            QCOMPARE(CellText(w, a, PayeColumn), QStringLiteral("12,34"));
            QCOMPARE(CellText(w, a, ConsoColumn), conso);
            // All three pending changes survive: Keep put a's PAYE over the other workstation's
            // values.
            QCOMPARE(w.Data().ChangeCount(), 3);
        } else if (meanwhile == QStringLiteral("written")) {
            QVERIFY2(shown.join(u'\n').contains(QStringLiteral("déjà enregistrés")), qPrintable(shown.join(u'\n')));
            // A's correction is recognised as already saved and is no longer pending, so only b
            // and c remain, and a's row carries no change.
            QCOMPARE(w.Data().ChangeCount(), 2);
            QCOMPARE(w.RowOf(a) >= 0, true);
            QVERIFY(!w.Data().RowHasChange(w.RowOf(a)));
        } else {
            QTRY_COMPARE(conflicts, 1);
            // Drop removed a from the grid, leaving b's correction and c's deletion.
            QCOMPARE(w.RowOf(a), -1);
            QCOMPARE(w.Data().ChangeCount(), 2);
        }
        // what is pending is in this session's store, the earlier session's rows gone
        QCOMPARE(Stored(w), Of(w.Data()));
        // An empty RecoveredSummary shows that the earlier session's record was consumed by the
        // resume.
        QVERIFY(w.Window->Recovery()->Store()->RecoveredSummary().IsEmpty());

        // The final Valider writes what remains. The "5,5" typed for b reads back as "5,50", and
        // a's PAYE is checked except where a no longer exists.
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QTRY_VERIFY(!w.Window->Busy());
        QCOMPARE(w.Data().ChangeCount(), 0);
        QCOMPARE(Stored(w), QStringList());
        if (meanwhile != QStringLiteral("deleted"))
            QCOMPARE(Cell(*db, a, "PAYE"), QStringLiteral("12,34"));
        QCOMPARE(Cell(*db, b, "CONSOMME"), QStringLiteral("5,50"));
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID = %1").arg(c)).toInt(), 0);
    }

    // The first block leaves one correction behind through EndKeepingCorrections.
    void laterKeepsThemForTheNextStart()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QList<int> ids = ThreeWallets(*db);
        {
            TWindow w(*db);
            w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
            w.Type(ids[0], PayeColumn, QStringLiteral("1"));
            w.Window->EndKeepingCorrections();
        }
        {
            // Answer false turns the resume question into "no" (Plus tard), and Shown collects the
            // messages into a local list for this block.
            Dialogs::Scripted().Answer = false;
            QStringList shown;
            Dialogs::Scripted().Shown = &shown;
            // the fixture answers yes: « Plus tard » is asked for before the window shows
            auto module = std::make_unique<TDBExpressConnection>(nullptr);
            db->Configure(*module->Database);
            // The window finds its connection through SharedSQLConnection, so the global is set
            // before the window is built and cleared after.
            SharedSQLConnection = module->Database;
            auto window = std::make_unique<TFMAJData>();
            window->show();
            // Exactly one message, the resume question, and the data set stays closed because the
            // resume was put off.
            QTRY_COMPARE(shown.size(), 1);
            QVERIFY(!window->CDS->Active());
            // the new session works on without touching them
            QVERIFY(!window->Recovery()->Store()->RecoveredSummary().IsEmpty());
            // The window goes first, then the connection module, then the globals. Answer goes
            // back to true so the next window resumes.
            window.reset();
            module.reset();
            SharedSQLConnection = nullptr;
            Dialogs::Scripted().Shown = nullptr;
            Dialogs::Scripted().Answer = true;
        }
        TWindow w(*db);
        // The third window, under the default yes, resumes the kept correction; the "1" typed
        // earlier shows as "1,00".
        QTRY_COMPARE(w.Data().ChangeCount(), 1);
        QCOMPARE(CellText(w, ids[0], PayeColumn), QStringLiteral("1,00"));
    }

    // close() returns true once the scripted yes answers the pending-changes question, which gives
    // up the corrections.
    void closingWithAbandonClearsThem()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QList<int> ids = ThreeWallets(*db);
        {
            TWindow w(*db);
            w.Select(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
            w.Type(ids[0], PayeColumn, QStringLiteral("1"));
            QCOMPARE(Stored(w).size(), 1);
            QVERIFY(w.Window->close());
            QCOMPARE(w.Shown1(), TFMAJData::PendingChangesQuestion());
        }
        // Built after the window is gone, with the same owner; it finds nothing to recover, so
        // abandoning also emptied the store.
        TRecoveryStore store(OwnerOf(*db));
        QVERIFY(store.RecoveredSummary().IsEmpty());
    }

    void secondWindowTakesNoOwnership()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        const QList<int> ids = ThreeWallets(*db);
        // a live window's store, held as that window holds it
        TRecoveryStore first(OwnerOf(*db));
        TRecoveredWallet kept;
        kept.Id = ids[1];
        // Loaded and Corrected differ only in the second amount, so the record holds one corrected
        // wallet.
        kept.Loaded = {TBcd(100, 2), TBcd(200, 2), TBcd(300, 2)};
        kept.Corrected = {TBcd(100, 2), TBcd(999, 2), TBcd(300, 2)};
        QVERIFY(first.Record(std::span(&kept, 1)));

        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        auto module = std::make_unique<TDBExpressConnection>(nullptr);
        db->Configure(*module->Database);
        SharedSQLConnection = module->Database;
        auto window = std::make_unique<TFMAJData>();
        window->show();
        // The window's one message says the corrections are already protected by another window,
        // and it opens no store of its own.
        QTRY_COMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("déjà protégées par une autre fenêtre")), qPrintable(shown[0]));
        QVERIFY(!window->Recovery()->Store());
        // the window works on, and leaves the other's store alone
        window->EditWhere->setText(QStringLiteral("pm.id in (%1)").arg(IdList(ids)));
        window->ButtonSelectClick();
        QTRY_VERIFY(window->CDS->Active());
        QCOMPARE(window->CDS->RecordCount(), 3);
        window.reset();
        module.reset();
        SharedSQLConnection = nullptr;
        Dialogs::Scripted().Shown = nullptr;
        // After the window is destroyed, the first store still holds its single wallet.
        QCOMPARE(Of(first.Current()).size(), 1);
    }
};

TERVANE_TEST_MAIN(TestRecoveryWindow)
#include "tst_recovery_window.moc"
