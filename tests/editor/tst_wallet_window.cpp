// The wallet editing window driven as an operator would, on a real database read back
// through a connection of its own.
#include "testsupport/WalletWindow.h"
#include "editor/ConflictDialog.h"
#include "filters/QRVComboBox.h"
#include "filters/QRVCheckBox.h"
#include "filters/QRVCheckListBox.h"
#include "selection/FrameSelectIndiv.h"
#include "selection/FrameSelectPorteMonnaieUnit.h"
#include "selection/FrameSelection.h"
#include "selection/SearchIndivGridUnit.h"
#include "selection/Selection.h"
#include "skin/ACTIVESKINLib_TLB.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>


// Each test builds its own database with TERVANE_DATABASE, opens the window on it through TWindow,
// and drives widgets with QTest clicks and keys. It then checks the window's statement and grid
// against what a separate query on the same database returns.
class TestWalletWindow : public QObject {
    Q_OBJECT
private slots:
    // Checks the fixed texts and the ten column titles with their pixel widths. On an empty
    // database it checks a closed dataset and an empty grid. It also checks that Valider keeps its
    // distance to the panel's right edge when the window grows.
    void layoutAndTexts()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        TWindow w(*db);
        QCOMPARE(w.Window->windowTitle(), QStringLiteral("Modifications des portes monnaies "));
        QCOMPARE(w.Window->ButtonSelect->text(), QStringLiteral("Sélectionner"));
        QCOMPARE(w.Window->Label2->text(), QStringLiteral("Selection complémentaire"));
        QVERIFY(!w.Data().Active());
        QCOMPARE(w.Window->DBGrid1->model()->rowCount(), 0);
        const QStringList titles = {"NOM", "PRENOM", "Badge", "SoldeAnterieur", "Payé", "Conso", "Service", "SService", "annee", "Trimestre"};
        const QList<int> widths = {113, 87, 42, 56, 42, 43, 79, 48, 36, 50};
        for (int c = 0; c < titles.size(); ++c) {
            QCOMPARE(w.Window->DBGrid1->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
            QCOMPARE(w.Window->DBGrid1->columnWidth(c), widths[c]);
        }
        // the two buttons follow the right edge
        const int right = w.Window->Panel1->width() - w.Window->Valider->geometry().right();
        // Only the width grows, by 100 pixels: if Valider stayed anchored left, the gap measured
        // before would grow by 100 and the comparison would fail.
        w.Window->resize(w.Window->width() + 100, w.Window->height());
        QCOMPARE(w.Window->Panel1->width() - w.Window->Valider->geometry().right(), right);
    }

    // A free condition is pasted as typed after where in the base statement, ahead of the order
    // clause; an empty one leaves out where altogether.
    void freeConditionSelectsTheWallets()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("PAYE>0"));
        // The expected text is kept character for character, double blanks included, so any change
        // in the statement's spacing fails here.
        QCOMPARE(w.Window->SQLQuery1->SQL,
                 QStringLiteral(" select pm.id, i.nom, i.prenom, i.badge, solde_anterieur, paye, consomme,  service.designation as servicedes, "
                                "sous_service.designation as sservice, PM.trimestre, pm.annee  from PORTE_MONNAIE pm  join INDIVIDU i on "
                                "pm.individu=i.id  left join SERVICE s on Pm.service=s.id  left join SOUS_SERVICE ss on Pm.sous_service=ss.id "
                                " where PAYE>0 order by nom, prenom, PM.service, PM.annee, PM.trimestre "));
        QVERIFY(w.Shown.isEmpty());
        // The grid's row count is compared with a count the test runs through its own database
        // access, not through the window.
        QCOMPARE(qlonglong(w.Window->DBGrid1->model()->rowCount()), db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where PAYE > 0")).toLongLong());
        // Guards against both counts being zero, which would let the comparison above pass with
        // nothing selected.
        QVERIFY(w.Window->DBGrid1->model()->rowCount() > 0);

        w.Select(QString());
        QVERIFY(!w.Window->SQLQuery1->SQL.contains(QStringLiteral("where")));
        // With no condition, every wallet is loaded, so RecordCount must equal the table's total.
        QCOMPARE(qlonglong(w.Data().RecordCount()), db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE")).toLongLong());
        // the grid shows the service's designation and the amounts with the French comma
        const QModelIndex first = w.Window->DBGrid1->model()->index(0, 6);
        QVERIFY(!first.data().toString().isEmpty());
        // An amount is an optional minus, digits, a comma and exactly two decimals, e.g. 12,50 or
        // -0,01; a dot or a single decimal fails.
        const QRegularExpression amount(QStringLiteral("^-?\\d+,\\d\\d$"));
        QVERIFY2(amount.match(w.Window->DBGrid1->model()->index(0, ConsoColumn).data().toString()).hasMatch(),
                 qPrintable(w.Window->DBGrid1->model()->index(0, ConsoColumn).data().toString()));
    }

    // Combo choices in the wallet frame become PORTE_MONNAIE conditions joined by and, placed
    // ahead of the free condition. The loaded ids must match a direct query for the same service,
    // plan and year.
    void walletFilterAndFreeConditionCombine()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // a service, plan and year that the demo database holds
        auto connection = db->ConnectAsDba();
        // Picks the service, sub-service and year group that holds the most paid wallets outside
        // service 1, so the filtered result should not be empty.
        int service = 0, plan = 0, year = 0;
        {
            TTransaction t(*connection);
            TStatement s(t, QStringLiteral("select first 1 SERVICE, SOUS_SERVICE, ANNEE from PORTE_MONNAIE where SERVICE <> 1 and PAYE > 0 "
                                           "group by SERVICE, SOUS_SERVICE, ANNEE order by count(*) desc"));
            s.Open();
            QVERIFY(s.Fetch());
            // Columns 0, 1 and 2 follow the select list: SERVICE, SOUS_SERVICE, ANNEE.
            service = s.Int32(0), plan = s.Int32(1), year = s.Int32(2);
        }
        TWindow w(*db);
        TFrameSelectPorteMonnaie* frame = w.Window->FrameSelectPorteMonnaie1;
        // Entries are found by id through ItemsIDs, not by caption; indexOf gives -1 for an id not
        // listed, and QComboBox takes -1 as no selection.
        frame->ComboService->setCurrentIndex(int(frame->ComboService->ItemsIDs().indexOf(QString::number(service))));
        frame->ComboForfait->setCurrentIndex(int(frame->ComboForfait->ItemsIDs().indexOf(QString::number(plan))));
        frame->ComboAnnee->setCurrentIndex(int(frame->ComboAnnee->ItemsIDs().indexOf(QString::number(year))));
        w.Select(QStringLiteral("PAYE>0"));
        // Clause order is service, SOUS_SERVICE, annee, then the free condition. For example,
        // service 3, plan 7 and year 2005 give "where PORTE_MONNAIE.service=3 and
        // PORTE_MONNAIE.SOUS_SERVICE=7 and PORTE_MONNAIE.annee=2005 and PAYE>0".
        QCOMPARE(w.Window->SQLQuery1->SQL,
                 TFMAJData::BaseStatement() + QStringLiteral(" where PORTE_MONNAIE.service=%1 and PORTE_MONNAIE.SOUS_SERVICE=%2 and "
                                                             "PORTE_MONNAIE.annee=%3 and PAYE>0")
                                                  .arg(service).arg(plan).arg(year)
                     + TFMAJData::OrderClause());
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QStringList loaded;
        // Field 0 of each record is pm.id, the first column of the statement.
        for (int r = 0; r < w.Data().RecordCount(); ++r)
            loaded.append(w.Data().ValueAt(r, 0).toString());
        // Both lists are sorted: the window orders by name, while the check query has no order.
        loaded.sort();
        QStringList expected;
        {
            TTransaction t(*connection);
            TStatement s(t, QStringLiteral("select ID from PORTE_MONNAIE where SERVICE = %1 and SOUS_SERVICE = %2 and ANNEE = %3 and PAYE > 0")
                                .arg(service).arg(plan).arg(year));
            s.Open();
            while (s.Fetch())
                expected.append(QString::number(s.Int32(0)));
        }
        expected.sort();
        // An empty expectation would make the comparison below prove nothing.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(loaded, expected);

        // the term alone, without free condition
        frame->ComboService->setCurrentIndex(-1);
        // Service is cleared with -1 while plan and year go to their first entry; the expected
        // statement below shows none of the three then adds a condition.
        frame->ComboForfait->setCurrentIndex(0);
        frame->ComboAnnee->setCurrentIndex(0);
        // The expected trimestre=3 shows that entry 3 of the term combo carries id 3.
        frame->ComboTrimestre->setCurrentIndex(3);
        w.Select(QString());
        QCOMPARE(w.Window->SQLQuery1->SQL, TFMAJData::BaseStatement() + QStringLiteral(" where PORTE_MONNAIE.trimestre=3") + TFMAJData::OrderClause());
        QCOMPARE(qlonglong(w.Data().RecordCount()), db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where TRIMESTRE = 3")).toLongLong());
    }

    // Restaurant wallets (service 1) of one year, paid, for everyone whose statut is not 1. This
    // combines wallet combos, a population check box and a free condition.
    void theTypicalRequest()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // a year in which other diners have restaurant wallets
        const int year = db->Scalar(QStringLiteral("select first 1 pm.ANNEE from PORTE_MONNAIE pm join INDIVIDU i on pm.INDIVIDU = i.ID "
                                                   "where i.STATUT = 2 and pm.SERVICE = 1 and pm.PAYE > 0 group by pm.ANNEE order by count(*) desc"))
                             .toInt();
        QVERIFY(year >= 2000);
        TWindow w(*db);
        TFrameSelectPorteMonnaie* wallets = w.Window->FrameSelectPorteMonnaie1;
        wallets->ComboService->setCurrentIndex(int(wallets->ComboService->ItemsIDs().indexOf(QStringLiteral("1"))));
        wallets->ComboAnnee->setCurrentIndex(int(wallets->ComboAnnee->ItemsIDs().indexOf(QString::number(year))));
        // The box starts checked, so one click unchecks it; the frame then contributes the false
        // condition INDIVIDU.statut<>1.
        QTest::mouseClick(w.Window->Frame_SelectIndiv1->CheckBoxEleves, Qt::LeftButton);
        QVERIFY(!w.Window->Frame_SelectIndiv1->CheckBoxEleves->isChecked());
        w.Select(QStringLiteral("PAYE>0"));
        // The check box wraps its condition as " and (...) " with a trailing blank, and the free
        // condition adds " and PAYE>0". That is why two blanks appear between them.
        QCOMPARE(w.Window->SQLQuery1->SQL, TFMAJData::BaseStatement()
                     + QStringLiteral(" where PORTE_MONNAIE.service=1 and PORTE_MONNAIE.annee=%1 and (INDIVIDU.statut<>1)  and PAYE>0").arg(year)
                     + TFMAJData::OrderClause());
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        const QStringList expected = Ids(*db, QStringLiteral("select pm.ID from PORTE_MONNAIE pm join INDIVIDU i on pm.INDIVIDU = i.ID "
                                                             "where pm.SERVICE = 1 and pm.ANNEE = %1 and i.STATUT <> 1 and pm.PAYE > 0").arg(year));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(LoadedIds(w.Data()), expected);
    }

    // The establishments selector narrows the population; choosing one individual by badge then
    // replaces that condition, and removing the individual brings it back.
    void populationSelectorsAndOneIndividual()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        TFrame_SelectIndiv* population = w.Window->Frame_SelectIndiv1;
        // the first establishment and "Aucun" unchecked in the establishments' selector
        const QString kept = Ids(*db, QStringLiteral("select ID from ETABLISSEMENT where ID > 1")).join(u',');
        // The handler is set up before the click that opens the dialog, since a modal dialog's
        // loop keeps the click from returning until it closes.
        WhenModal([](QDialog* d) {
            auto* form = qobject_cast<TFormSelection*>(d);
            QVERIFY(form);
            TQRVCheckListBox* list = form->QRVDatasetCheckListBox1;
            // Focus goes to the list first so that Space reaches it and toggles the current row;
            // rows 0 and 1 are toggled one after the other.
            for (int row : {0, 1}) {
                list->setFocus();
                list->setCurrentRow(row);
                QTest::keyClick(list, Qt::Key_Space);
            }
            QTest::mouseClick(form->Valider, Qt::LeftButton);
        });
        QTest::mouseClick(population->FSelectEtablissement->BtnSelect, Qt::LeftButton);
        // After a partial choice, the label reads Sélection.
        QCOMPARE(population->FSelectEtablissement->LabelTous->Caption(), QStringLiteral("Sélection"));
        w.Select(QString());
        // The establishments' condition is the only one, so it has no leading and but keeps the
        // blanks around its parentheses.
        QCOMPARE(w.Window->SQLQuery1->SQL, TFMAJData::BaseStatement() + QStringLiteral(" where  (ETABLISSEMENT in (%1)) ").arg(kept)
                                               + TFMAJData::OrderClause());
        QCOMPARE(LoadedIds(w.Data()), Ids(*db, QStringLiteral("select pm.ID from PORTE_MONNAIE pm join INDIVIDU i on pm.INDIVIDU = i.ID "
                                                             "where i.ETABLISSEMENT in (%1)").arg(kept)));

        // one individual found by badge replaces every other population filter
        const int individual = db->Scalar(QStringLiteral("select first 1 ID from INDIVIDU where BADGE is not null and ETABLISSEMENT = 1 order by ID")).toInt();
        const QString badge = db->Scalar(QStringLiteral("select BADGE from INDIVIDU where ID = %1").arg(individual)).toString();
        // badge is captured by value because the handler runs later, when the search dialog opens.
        WhenModal([badge](QDialog* d) {
            auto* search = qobject_cast<TFormSearchIndivGrid*>(d);
            QVERIFY(search);
            // Typing the badge and pressing Return must pick that individual, as Indiv() confirms
            // below.
            QTest::keyClicks(search->BadgeTedit, badge);
            QTest::keyClick(search->BadgeTedit, Qt::Key_Return);
        });
        QTest::mouseClick(population->ButtonOneIndiv, Qt::LeftButton);
        QCOMPARE(population->Indiv().Id, individual);
        w.Select(QString());
        // Only INDIVIDU.ID remains; the establishments' condition is gone from the statement.
        QCOMPARE(w.Window->SQLQuery1->SQL, TFMAJData::BaseStatement() + QStringLiteral(" where INDIVIDU.ID=%1").arg(individual) + TFMAJData::OrderClause());
        QCOMPARE(LoadedIds(w.Data()), Ids(*db, QStringLiteral("select ID from PORTE_MONNAIE where INDIVIDU = %1").arg(individual)));

        // "-" drops it: the establishments count again
        QTest::mouseClick(population->ButtonDeleteOneIndiv, Qt::LeftButton);
        // The edit is reset to a single blank, not emptied.
        QCOMPARE(population->EditOneIndiv->text(), QStringLiteral(" "));
        w.Select(QString());
        QVERIFY(w.Window->SQLQuery1->SQL.contains(QStringLiteral("ETABLISSEMENT in (")));
    }

    // Two edits and one deletion stay pending in the dataset until Valider writes them all. The
    // other columns of the edited wallets and all other wallets must come out unchanged.
    void operatorCorrectsDeletesAndValidates()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("PAYE>0"));
        const int count = w.Data().RecordCount();
        // Three rows are needed: two to correct and one to delete.
        QVERIFY(count >= 3);
        const int id1 = w.Data().ValueAt(0, 0).toInt();
        const int id2 = w.Data().ValueAt(1, 0).toInt();
        const int id3 = w.Data().ValueAt(2, 0).toInt();
        const QString row1 = Row(*db, id1), row2 = Row(*db, id2);
        QMap<int, QString> others = AllRows(*db);

        // One amount is typed with a comma, the other with a dot and one decimal. The stored 7,30
        // below shows that the dot is read as the decimal separator and the amount kept with two
        // decimals.
        w.Type(id1, PayeColumn, QStringLiteral("12,50"));
        w.Type(id2, PayeColumn, QStringLiteral("7.3"));
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(w.Window->DBGrid1->model()->index(w.RowOf(id1), PayeColumn).data().toString(), QStringLiteral("12,50"));

        w.Window->DBGrid1->setCurrentIndex(w.Window->DBGrid1->model()->index(w.RowOf(id3), 0));
        // Ctrl+Delete on the current row asks the question checked next; the answer in effect
        // accepts, as the record count drops by one.
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w.Shown1(), QStringLiteral("Supprimer l'enregistrement ?"));
        QCOMPARE(w.Data().RecordCount(), count - 1);
        // Three pending changes: two edits and the deletion.
        QCOMPARE(w.Data().ChangeCount(), 3);
        // nothing reaches the database before Valider
        QCOMPARE(Row(*db, id1), row1);

        w.Shown.clear();
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        // Once written, the changes are no longer pending.
        QCOMPARE(w.Data().ChangeCount(), 0);
        QCOMPARE(Cell(*db, id1, "PAYE"), QStringLiteral("12,50"));
        QCOMPARE(Cell(*db, id2, "PAYE"), QStringLiteral("7,30"));
        QCOMPARE(db->Scalar(QStringLiteral("select count(*) from PORTE_MONNAIE where ID = %1").arg(id3)).toInt(), 0);
        // the other columns of the corrected wallets, and every other wallet, are as they were
        QCOMPARE(Row(*db, id1).section(u'|', 2), row1.section(u'|', 2));
        QCOMPARE(Row(*db, id1).section(u'|', 0, 0), row1.section(u'|', 0, 0));
        QCOMPARE(Row(*db, id2).section(u'|', 2), row2.section(u'|', 2));
        QMap<int, QString> after = AllRows(*db);
        // The three touched wallets are removed from both snapshots, so every other wallet must
        // match exactly.
        for (int id : {id1, id2, id3}) {
            others.remove(id);
            after.remove(id);
        }
        QCOMPARE(after, others);

        // declining the deletion leaves the row
        Dialogs::Scripted().Answer = false;
        // With Answer false, the deletion is refused: the record count stays at count - 1 and
        // nothing becomes pending.
        QTest::keyClick(w.Window->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w.Data().RecordCount(), count - 1);
        QCOMPARE(w.Data().ChangeCount(), 0);
    }

    // Refused texts: letters, three decimals, and fourteen integer digits, one more than the
    // thirteen that edgeAmountsRoundTripThroughTheGrid shows are accepted.
    void textThatIsNoAmountIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "douze";
        QTest::newRow("three decimals") << "12,505";
        QTest::newRow("fourteen digits") << "12345678901234";
    }
    // A refused text gives exactly one message naming the text and the word montant. The cell and
    // the change count are left untouched.
    void textThatIsNoAmountIsRefused()
    {
        QFETCH(QString, text);
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        // The condition makes sure row 0 has an amount to compare against.
        w.Select(QStringLiteral("CONSOMME is not null"));
        const int id = w.Data().ValueAt(0, 0).toInt();
        const QString before = w.Window->DBGrid1->model()->index(0, ConsoColumn).data().toString();
        w.Type(id, ConsoColumn, text);
        // QTRY_COMPARE processes events while waiting, so the message may arrive after Type
        // returns.
        QTRY_COMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().contains(text) && w.Shown1().contains(QStringLiteral("montant")), qPrintable(w.Shown1()));
        QCOMPARE(w.Window->DBGrid1->model()->index(0, ConsoColumn).data().toString(), before);
        QCOMPARE(w.Data().ChangeCount(), 0);
    }

    // Zero, the smallest negative amount and the largest amount with thirteen integer digits go
    // through Valider and back to the grid.
    void edgeAmountsRoundTripThroughTheGrid()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3, 4)"));
        w.Type(2, SoldeColumn, QStringLiteral("0,00"));
        w.Type(3, SoldeColumn, QStringLiteral("-0,01"));
        // Blanks between the digit groups are accepted; the stored and shown values come back
        // without them.
        w.Type(4, SoldeColumn, QStringLiteral("9 999 999 999 999,99"));
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY2(w.Shown.isEmpty(), qPrintable(w.Shown.join(u'\n')));
        QCOMPARE(Cell(*db, 2, "SOLDE_ANTERIEUR"), QStringLiteral("0,00"));
        QCOMPARE(Cell(*db, 3, "SOLDE_ANTERIEUR"), QStringLiteral("-0,01"));
        QCOMPARE(Cell(*db, 4, "SOLDE_ANTERIEUR"), QStringLiteral("9999999999999,99"));
        // Selecting again reloads wallet 4 from the database, so the grid shows the stored value,
        // not the typed one.
        w.Select(QStringLiteral("pm.id = 4"));
        QCOMPARE(w.Window->DBGrid1->model()->index(0, SoldeColumn).data().toString(), QStringLiteral("9999999999999,99"));
    }

    // A trigger refuses PAYE = 666. Valider then writes neither change, names the refused wallet,
    // and keeps both changes pending for another try.
    void aRefusedValiderIsReportedAndNothingIsWritten()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // set term switches the terminator to ^ so the semicolons inside the trigger body do not
        // end the create trigger statement.
        db->Execute(QStringLiteral("create exception E_REFUS 'montant refusé';"
                                   "set term ^ ;"
                                   "create trigger PM_REFUS for PORTE_MONNAIE before update as begin"
                                   "  if (new.PAYE = 666) then exception E_REFUS; end^"
                                   "set term ; ^"
                                   "grant usage on exception E_REFUS to public;"));
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 5)"));
        // Wallet 5's NOM is read from the window's dataset so the message can be checked to name
        // it.
        const QString nom = w.Data().DisplayTextAt(w.RowOf(5), w.Data().FieldByName(QStringLiteral("NOM")).Index());
        const QString before2 = Row(*db, 2), before5 = Row(*db, 5);
        w.Type(2, PayeColumn, QStringLiteral("10"));
        w.Type(5, PayeColumn, QStringLiteral("666"));
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QCOMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().contains(nom) && w.Shown1().contains(QStringLiteral("E_REFUS")), qPrintable(w.Shown1()));
        QVERIFY(w.Shown1().contains(QStringLiteral("Aucune modification n'a été enregistrée")));
        QCOMPARE(Row(*db, 2), before2);
        QCOMPARE(Row(*db, 5), before5);
        // Both edits stay pending, including the one to wallet 2, which the trigger did not
        // refuse.
        QCOMPARE(w.Data().ChangeCount(), 2);

        // corrected and validated again
        w.Type(5, PayeColumn, QStringLiteral("66"));
        // Only wallet 5 is retyped; the edit to wallet 2, still pending, is written with it.
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        // Shown was not cleared, so size 1 means the second Valider added no message.
        QCOMPARE(w.Shown.size(), 1);
        QCOMPARE(Cell(*db, 2, "PAYE"), QStringLiteral("10,00"));
        QCOMPARE(Cell(*db, 5, "PAYE"), QStringLiteral("66,00"));
    }

    // Wallet 3 is changed behind the window after the edit; Valider must report the conflict
    // rather than overwrite 42 with 1.
    void aConcurrentChangeIsReportedNotOverwritten()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id = 3"));
        w.Type(3, PayeColumn, QStringLiteral("1"));
        // This update goes through the test's own database access after the window has loaded the
        // row.
        db->Execute(QStringLiteral("update PORTE_MONNAIE set PAYE = 42 where ID = 3"));
        // the operator leaves the correction pending as it is
        WhenModal<TConflictDialog>([](TConflictDialog* dialog) { QTest::mouseClick(dialog->LeaveButton, Qt::LeftButton); });
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QCOMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().contains(QStringLiteral("Enregistrement non trouvé ou modifié par un autre utilisateur")), qPrintable(w.Shown1()));
        QCOMPARE(Cell(*db, 3, "PAYE"), QStringLiteral("42,00"));
        QCOMPARE(w.Data().ChangeCount(), 1);
    }

    // Valider before any selection, and a free condition naming an unknown column, each give one
    // message and change nothing else.
    void errorsLeaveTheWindowAsItWas()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QCOMPARE(w.Shown, QStringList{QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données fermé")});

        w.Select(QString());
        QVERIFY(w.Data().RecordCount() > 0);
        w.Shown.clear();
        // PAYEE is not a column; the message must name it.
        w.Select(QStringLiteral("PAYEE > 0"));
        QCOMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().contains(QStringLiteral("PAYEE")), qPrintable(w.Shown1()));
        // The failed select leaves the dataset closed and the grid empty, while the statement
        // keeps the bad text.
        QVERIFY(!w.Data().Active());
        QCOMPARE(w.Window->DBGrid1->model()->rowCount(), 0);
        QVERIFY(w.Window->SQLQuery1->SQL.contains(QStringLiteral("PAYEE > 0")));
    }

    // The free condition calls a procedure that sets PAYE to 0 in every wallet. The select must
    // fail on a read-only transaction, and wallet 2 must stay as it was.
    void freeConditionCannotWrite()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // Execution is granted to client and the procedure may update PORTE_MONNAIE, so rights set
        // here do not stop the update; the expected message names the read-only transaction
        // instead.
        db->Execute(QStringLiteral("set term ^ ;"
                                   "create procedure WIPE returns (N integer) as begin"
                                   "  update PORTE_MONNAIE set PAYE = 0; N = 1; suspend; end^"
                                   "set term ; ^"
                                   "grant execute on procedure WIPE to client;"
                                   "grant update on PORTE_MONNAIE to procedure WIPE;"));
        // Wallet 2 is read before the window opens, so the comparison covers any write the select
        // could make.
        const QString before = Row(*db, 2);
        TWindow w(*db);
        w.Select(QStringLiteral("exists (select N from WIPE)"));
        QCOMPARE(w.Shown.size(), 1);
        QVERIFY2(w.Shown1().contains(QStringLiteral("read-only transaction")), qPrintable(w.Shown1()));
        QCOMPARE(Row(*db, 2), before);
    }

    // With a change pending, a new Select or closing the window asks PendingChangesQuestion. No
    // keeps the statement, the change and the window; yes drops the change.
    void pendingChangesAreNotDroppedSilently()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("pm.id in (2, 3)"));
        const QString statement = w.Window->SQLQuery1->SQL;
        w.Type(2, PayeColumn, QStringLiteral("5"));

        Dialogs::Scripted().Answer = false;
        w.Select(QString());
        // The question is the only message, and the previous statement stays in place.
        QCOMPARE(w.Shown, QStringList{TFMAJData::PendingChangesQuestion()});
        QCOMPARE(w.Window->SQLQuery1->SQL, statement);
        QCOMPARE(w.Data().ChangeCount(), 1);
        // A refused close returns false and the window stays visible.
        QVERIFY(!w.Window->close());
        QVERIFY(w.Window->isVisible());

        Dialogs::Scripted().Answer = true;
        w.Select(QString());
        // Answering yes discards the edit: nothing is pending, every wallet is loaded, and 5 never
        // reached the database.
        QCOMPARE(w.Data().ChangeCount(), 0);
        QVERIFY(w.Data().RecordCount() > 2);
        QVERIFY(Cell(*db, 2, "PAYE") != QStringLiteral("5,00"));
        w.Shown.clear();
        QVERIFY(w.Window->close());
        QVERIFY(w.Shown.isEmpty()); // nothing pending, no question
    }

    // 1=0 selects nothing but still opens the dataset, so Valider, with nothing pending, shows no
    // message, unlike the closed-dataset case.
    void emptyResultAndNothingToValidate()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TWindow w(*db);
        w.Select(QStringLiteral("1=0"));
        QVERIFY(w.Data().Active());
        QCOMPARE(w.Window->DBGrid1->model()->rowCount(), 0);
        QTest::mouseClick(w.Window->Valider, Qt::LeftButton);
        QVERIFY(w.Shown.isEmpty());
    }
};

TERVANE_TEST_MAIN(TestWalletWindow)
#include "tst_wallet_window.moc"
