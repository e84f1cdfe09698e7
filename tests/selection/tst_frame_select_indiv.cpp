/*
 * Drives the individual-selection frame through its widgets against a database filled by
 * IndividualsFixture, and checks the SQL condition that GetWhereClause builds. The condition comes
 * from three check-list selectors, two status check boxes and one picked individual. The helpers
 * Restrict and Pick answer the modal dialogs opened by the selector buttons and the "..." button;
 * each installs a WhenModal handler before the click that opens the dialog. initTestCase creates
 * the database once and hands it to a TSharedConnection, and init shares it again and empties
 * FShown before every test. cleanup fails any test that left a message shown through the scripted
 * dialogs or an override cursor set.
 */
#include "common/Globals.h"
#include "testsupport/SharedConnection.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "testsupport/IndividualsFixture.h"
#include "data/QRVClientDataSet.h"
#include "filters/QRVCheckBox.h"
#include "filters/QRVCheckListBox.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Dialogs.h"
#include "selection/FrameSelectIndiv.h"
#include "selection/FrameSelection.h"
#include "selection/SearchIndivGridUnit.h"
#include "selection/Selection.h"
#include "skin/ACTIVESKINLib_TLB.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

/// Unchecks the entries captioned `captions` in the selector's dialog, opened with its own
/// button, then validates.
void Restrict(TFrameSelect* selector, const QStringList& captions)
{
    // An empty list leaves the selector untouched: no dialog is opened and its label keeps "Tous".
    if (captions.isEmpty())
        return;
    // The handler is registered before the click below, because that click opens the modal dialog
    // and the handler has to end it with Valider.
    WhenModal([captions](QDialog* d) {
        auto* form = qobject_cast<TFormSelection*>(d);
        QVERIFY(form);
        TQRVCheckListBox* list = form->QRVDatasetCheckListBox1;
        for (const QString& caption : captions) {
            const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
            // Each caption must match exactly one entry, so a misspelt or repeated caption fails
            // the test instead of quietly toggling nothing.
            QCOMPARE(found.size(), 1);
            // Focus and the current item are set first so that the space bar toggles that entry's
            // check mark, as the operator does.
            list->setFocus();
            list->setCurrentItem(found.first());
            QTest::keyClick(list, Qt::Key_Space);
        }
        // Valider keeps the marks, which the selector then reports through its label and its SQL
        // clause.
        QTest::mouseClick(form->Valider, Qt::LeftButton);
    });
    QTest::mouseClick(selector->BtnSelect, Qt::LeftButton);
    // Any entry left unchecked turns the label from "Tous" to "Sélection".
    QCOMPARE(selector->LabelTous->Caption(), QStringLiteral("Sélection"));
}

/// Picks the individual of badge `badge` in the search dialog opened by "...", or cancels
/// it when `badge` is empty.
void Pick(TFrame_SelectIndiv& frame, const QString& badge)
{
    WhenModal([badge](QDialog* d) {
        auto* search = qobject_cast<TFormSearchIndivGrid*>(d);
        QVERIFY(search);
        // An empty badge stands for a cancelled search: Escape in the badge field ends the dialog
        // without a pick, and oneIndividual shows that this drops the individual picked before.
        if (badge.isEmpty()) {
            QTest::keyClick(search->BadgeTedit, Qt::Key_Escape);
            return;
        }
        // Typing the whole badge and pressing Return validates the matching row; for example
        // "10005" picks ID 5.
        QTest::keyClicks(search->BadgeTedit, badge);
        QTest::keyClick(search->BadgeTedit, Qt::Key_Return);
    });
    QTest::mouseClick(frame.ButtonOneIndiv, Qt::LeftButton);
}

QStringList Captions(const TFrameSelect* selector)
{
    QStringList captions;
    // Reads the dialog's list directly, so the captions include "Aucun", which every selector
    // shows first.
    const TQRVCheckListBox* list = selector->SelectionForm()->QRVDatasetCheckListBox1;
    for (int i = 0; i < list->count(); ++i)
        captions.append(list->item(i)->text());
    return captions;
}

} // namespace

class TestFrameSelectIndiv : public QObject {
    Q_OBJECT

    std::unique_ptr<TSharedConnection> FShared;
    // Texts of the messages shown through Dialogs::Scripted during a test; cleanup requires it to
    // stay empty.
    QStringList FShown;

private slots:
    // The fixture is written into an empty database before the connection is shared, so every
    // frame below loads the same establishments, divisions, regimes and individuals.
    void initTestCase()
    {
        std::unique_ptr<TTestDatabase> db;
        TERVANE_CREATE_DATABASE(db, TTestDatabase::TContent::Empty);
        IndividualsFixture::Fill(*db);
        FShared = std::make_unique<TSharedConnection>(std::move(db));
        // Makes Dialogs::Scripted record shown message texts into FShown; cleanupTestCase sets it
        // back to null before this object goes away.
        Dialogs::Scripted().Shown = &FShown;
    }

    void init()
    {
        // Runs before each test, including those after buildWithoutDatabase, which sets
        // SharedSQLConnection to null.
        FShared->Share();
        FShown.clear();
    }

    void cleanup()
    {
        QVERIFY(FShown.isEmpty());
        // Any frame or dialog that sets an override cursor must have restored it by the end of
        // each test.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cleanupTestCase()
    {
        Dialogs::Scripted().Shown = nullptr;
        FShared.reset();
    }

    void builds()
    {
        TFrame_SelectIndiv frame;
        QCOMPARE(frame.FSelectEtablissement->LabelDesignation->Caption(), QStringLiteral("Etablissement"));
        QCOMPARE(frame.FSelectRegime->LabelDesignation->Caption(), QStringLiteral("Régime"));
        QCOMPARE(frame.FSelectDivision->LabelDesignation->Caption(), QStringLiteral("Division"));
        for (TFrameSelect* selector : {frame.FSelectEtablissement, frame.FSelectRegime, frame.FSelectDivision}) {
            QCOMPARE(selector->LabelTous->Caption(), QStringLiteral("Tous"));
            QCOMPARE(selector->BtnSelect->x(), 222);
        }
        // Entries come in alphabetical order after "Aucun"; the fixture holds two establishments,
        // two divisions and two regimes.
        QCOMPARE(Captions(frame.FSelectEtablissement), (QStringList{"Aucun", "Collège Jean-Jaurès", "Lycée Émile-Zola"}));
        QCOMPARE(Captions(frame.FSelectDivision), (QStringList{"Aucun", "5ème B", "6ème A"}));
        QCOMPARE(Captions(frame.FSelectRegime), (QStringList{"Aucun", "Demi-pensionnaire", "Externe"}));
        // The regime selector matches on the bare REGIME column, which is why the clauses in
        // condition_data read REGIME and not INDIVIDU.REGIME.
        QCOMPARE(frame.FSelectRegime->SelectionForm()->QRVDatasetCheckListBox1->Fieldname(), QStringLiteral("REGIME"));
        // the regimes are loaded last
        QCOMPARE(frame.FrameSelectIndivCDS->GetText(), QStringLiteral("select ID, designation  from REGIME order by designation"));
        // Both status boxes start checked, so in condition() a single click unchecks one.
        QVERIFY(frame.CheckBoxEleves->isChecked());
        QVERIFY(frame.CheckBoxCommensaux->isChecked());
        QVERIFY(frame.EditOneIndiv->isReadOnly());
        // ID 0 means no individual is picked; with nothing restricted, both forms of the clause
        // are empty.
        QCOMPARE(frame.Indiv().Id, 0);
        QCOMPARE(frame.GetWhereClause(false), QString());
        QCOMPARE(frame.GetWhereClause(true), QString());
        QCOMPARE(frame.size(), QSize(329, 122));
        // "1 individu" lies over the group box
        QCOMPARE(frame.childAt(QPoint(130, 100)), frame.SkinLabel1);
        QCOMPARE(frame.SkinLabel1->Caption(), QStringLiteral("1 individu"));
    }

    void buildWithoutDatabase()
    {
        // Without a shared connection the frame cannot load its lists, and its constructor throws.
        SharedSQLConnection = nullptr;
        try {
            TFrame_SelectIndiv frame;
            // Reached only if the constructor did not throw.
            QFAIL("the frame was built without a database");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), DataSetTexts::MissingProvider());
        }
    }

    // the pieces come in the order establishment, division, regime, pupils, diners
    void condition_data()
    {
        QTest::addColumn<QStringList>("etablissements");
        QTest::addColumn<QStringList>("divisions");
        QTest::addColumn<QStringList>("regimes");
        QTest::addColumn<bool>("eleves");
        QTest::addColumn<bool>("commensaux");
        QTest::addColumn<bool>("withAnd");
        QTest::addColumn<QString>("expected");

        const QStringList all;
        // The first three columns list the captions to uncheck in each selector; an empty list
        // leaves that selector at "Tous" and adds nothing to the clause.
        QTest::newRow("nothing restricted") << all << all << all << true << true << false << "";
        QTest::newRow("nothing restricted, joined") << all << all << all << true << true << true << "";
        // Unchecking Elèves adds statut<>1 and unchecking Commensaux adds statut<>2; the expected
        // strings pin every space of the output.
        QTest::newRow("both boxes, joined") << all << all << all << false << false << true
                                            << " and (INDIVIDU.statut<>1)  and (INDIVIDU.statut<>2) ";
        QTest::newRow("both boxes") << all << all << all << false << false << false << "INDIVIDU.statut<>1 and (INDIVIDU.statut<>2) ";
        // Only Commensaux is unchecked here, so statut<>2 is the whole clause.
        QTest::newRow("diners only") << all << all << all << true << false << false << "INDIVIDU.statut<>2";
        // Unchecking "Aucun" leaves both division IDs in list order, 5ème B (2) then 6ème A (1),
        // and drops the null test.
        QTest::newRow("division first") << all << QStringList{"Aucun"} << all << true << true << false << " (DIVISION in (2,1)) ";
        QTest::newRow("division first, joined") << all << QStringList{"Aucun"} << all << true << true << true
                                                << " and  (DIVISION in (2,1)) ";
        // Unchecking the Lycée (ID 2) leaves "Aucun" (-1) and the Collège (1); because "Aucun" is
        // still checked, a null ETABLISSEMENT is accepted too.
        QTest::newRow("establishment keeps the empty ones")
            << QStringList{"Lycée Émile-Zola"} << all << all << true << true << false
            << " (ETABLISSEMENT in (-1,1) or ETABLISSEMENT is null) ";
        // Unchecking "Aucun" and Externe (1) leaves only Demi-pensionnaire (2), with no null test;
        // withAnd puts " and " before the first piece.
        QTest::newRow("regime then a box") << all << all << QStringList{"Aucun", "Externe"} << false << true << true
                                           << " and  (REGIME in (2))  and (INDIVIDU.statut<>1) ";
        // Every piece at once, in the fixed order: establishment (-1,1) with null; division 1,
        // since "Aucun" and 5ème B are removed; regime (-1,2) with null, since Externe is removed;
        // then both status tests.
        QTest::newRow("all five")
            << QStringList{"Lycée Émile-Zola"} << QStringList{"Aucun", "5ème B"} << QStringList{"Externe"} << false << false << false
            << " (ETABLISSEMENT in (-1,1) or ETABLISSEMENT is null)  and  (DIVISION in (1))  and  (REGIME in (-1,2) or REGIME is null) "
               " and (INDIVIDU.statut<>1)  and (INDIVIDU.statut<>2) ";
        // The same as the previous row, except that withAnd prefixes " and " to the first piece
        // only.
        QTest::newRow("all five, joined")
            << QStringList{"Lycée Émile-Zola"} << QStringList{"Aucun", "5ème B"} << QStringList{"Externe"} << false << false << true
            << " and  (ETABLISSEMENT in (-1,1) or ETABLISSEMENT is null)  and  (DIVISION in (1))  and  (REGIME in (-1,2) or REGIME is null) "
               " and (INDIVIDU.statut<>1)  and (INDIVIDU.statut<>2) ";
    }

    void condition()
    {
        QFETCH(QStringList, etablissements);
        QFETCH(QStringList, divisions);
        QFETCH(QStringList, regimes);
        QFETCH(bool, eleves);
        QFETCH(bool, commensaux);
        QFETCH(bool, withAnd);
        QFETCH(QString, expected);
        TFrame_SelectIndiv frame;
        frame.show();
        Restrict(frame.FSelectEtablissement, etablissements);
        Restrict(frame.FSelectDivision, divisions);
        Restrict(frame.FSelectRegime, regimes);
        // Both boxes start checked, so one click unchecks the box.
        if (!eleves)
            QTest::mouseClick(frame.CheckBoxEleves, Qt::LeftButton);
        if (!commensaux)
            QTest::mouseClick(frame.CheckBoxCommensaux, Qt::LeftButton);
        // Confirms the clicks took effect before the clause is compared.
        QCOMPARE(frame.CheckBoxEleves->isChecked(), eleves);
        QCOMPARE(frame.CheckBoxCommensaux->isChecked(), commensaux);
        QCOMPARE(frame.GetWhereClause(withAnd), expected);

        // one individual replaces every other choice, until "-"
        Pick(frame, QStringLiteral("10003"));
        // With withAnd, the single-individual clause also gets a leading " and ".
        QCOMPARE(frame.GetWhereClause(withAnd), withAnd ? QStringLiteral(" and INDIVIDU.ID=3") : QStringLiteral("INDIVIDU.ID=3"));
        QTest::mouseClick(frame.ButtonDeleteOneIndiv, Qt::LeftButton);
        // After "-" the earlier restrictions are back: picking an individual hid them without
        // clearing them.
        QCOMPARE(frame.GetWhereClause(withAnd), expected);
    }

    void oneIndividual()
    {
        TFrame_SelectIndiv frame;
        frame.show();
        Pick(frame, QStringLiteral("10005"));
        QCOMPARE(frame.Indiv().Id, 5);
        QCOMPARE(frame.Indiv().Badge, 10005);
        // The edit shows the surname, a space and the first name.
        QCOMPARE(frame.EditOneIndiv->text(), QStringLiteral("EMERY Hugo"));
        QCOMPARE(frame.GetWhereClause(false), QStringLiteral("INDIVIDU.ID=5"));

        // a first name that is missing still leaves the blank
        Pick(frame, QStringLiteral("10006"));
        QCOMPARE(frame.EditOneIndiv->text(), QStringLiteral("DURAND "));
        QCOMPARE(frame.GetWhereClause(true), QStringLiteral(" and INDIVIDU.ID=6"));

        // "-" drops it
        QTest::mouseClick(frame.ButtonDeleteOneIndiv, Qt::LeftButton);
        QCOMPARE(frame.Indiv().Id, 0);
        // With no individual the edit holds only the separating space, since both names are empty.
        QCOMPARE(frame.EditOneIndiv->text(), QStringLiteral(" "));
        QCOMPARE(frame.GetWhereClause(true), QString());

        // so does a cancelled search
        Pick(frame, QStringLiteral("10001"));
        QCOMPARE(frame.EditOneIndiv->text(), QStringLiteral("MARTIN Léa"));
        // An empty badge makes Pick cancel with Escape, which clears the individual chosen just
        // before.
        Pick(frame, QString());
        QCOMPARE(frame.Indiv().Id, 0);
        QCOMPARE(frame.EditOneIndiv->text(), QStringLiteral(" "));
        QCOMPARE(frame.GetWhereClause(false), QString());
    }

    void routedClick()
    {
        TFrame_SelectIndiv frame;
        frame.show();
        int routed = 0;
        int dialogs = 0;
        QObject host;
        // The routed handler is tied to host, counts its calls and then runs the frame's own
        // ButtonOneIndivClick; because dialogs ends at 1, the click reaches that method only
        // through this handler.
        frame.RouteButtonOneIndivClick(&host, [&] {
            ++routed;
            frame.ButtonOneIndivClick();
        });
        WhenModal([&](QDialog* d) {
            ++dialogs;
            auto* search = qobject_cast<TFormSearchIndivGrid*>(d);
            QVERIFY(search);
            // A lower-case surname prefix locates the first matching row, LEFÈVRE (ID 8), and
            // Return validates it.
            QTest::keyClicks(search->NomTedit, QStringLiteral("lef"));
            QTest::keyClick(search->NomTedit, Qt::Key_Return);
        });
        QTest::mouseClick(frame.ButtonOneIndiv, Qt::LeftButton);
        QCOMPARE(routed, 1);
        QCOMPARE(dialogs, 1);
        QCOMPARE(frame.Indiv().Id, 8);
        QCOMPARE(frame.EditOneIndiv->text(), QStringLiteral("LEFÈVRE Éloïse"));
    }
};

TERVANE_TEST_MAIN(TestFrameSelectIndiv)
#include "tst_frame_select_indiv.moc"
