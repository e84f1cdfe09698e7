/*
 * Checks TFrameSelect, the selector made of a label and a button, and its TFormSelection dialog of
 * check marks, against a database holding three establishments with IDs 3, 5 and 8. SetupSelection
 * fills the dialog's list from a data set, adds "Aucun" with ID -1 first and checks every entry.
 * The operator then changes the marks in the dialog that BtnSelect opens. GetSQLClause turns the
 * marks into an "in" condition on the given field, adding "or ... is null" while "Aucun" stays
 * checked. Play and Toggle stand in for the operator inside WhenModal handlers, which are
 * installed before the click that opens the dialog.
 */
#include "common/Globals.h"
#include "testsupport/SharedConnection.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "data/QRVClientDataSet.h"
#include "filters/QRVCheckListBox.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"
#include "selection/FrameSelection.h"
#include "selection/Selection.h"
#include "skin/ACTIVESKINLib_TLB.h"

#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

// Ordered by ID, so the dialog's entries and the IDs in every expected clause come out as 3, 5, 8
// after "Aucun".
const QString Establishments = QStringLiteral("select ID, DESIGNATION from ETABLISSEMENT order by ID");

/// Toggles the check mark of the entry captioned `caption` as the operator does, with the
/// space bar on the current entry.
void Toggle(TQRVCheckListBox* list, const QString& caption)
{
    const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
    // A caption that matches no entry, or several, toggles nothing and does not fail the test.
    if (found.size() != 1)
        return;
    list->setFocus();
    list->setCurrentItem(found.first());
    QTest::keyClick(list, Qt::Key_Space);
}

/// The operator's steps in the dialog: "-Caption" toggles an entry, "all" and "none" click
/// the two buttons, "valider" and "close" end the dialog.
void Play(TFormSelection* form, const QStringList& steps)
{
    // Steps run in order; a step that matches none of the forms below is ignored, and "esc" sends
    // Escape to the form.
    for (const QString& step : steps) {
        if (step.startsWith(u'-'))
            Toggle(form->QRVDatasetCheckListBox1, step.mid(1));
        else if (step == QLatin1String("all"))
            QTest::mouseClick(form->btnSelectAll, Qt::LeftButton);
        else if (step == QLatin1String("none"))
            QTest::mouseClick(form->BtnUnSelectAll, Qt::LeftButton);
        else if (step == QLatin1String("valider"))
            QTest::mouseClick(form->Valider, Qt::LeftButton);
        else if (step == QLatin1String("close"))
            form->close();
        else if (step == QLatin1String("esc"))
            QTest::keyClick(form, Qt::Key_Escape);
    }
}

} // namespace

class TestFrameSelection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The rows are inserted before the connection is shared, so every data set opened with
        // Establishments sees the same three rows.
        TERVANE_DATABASE(db, TTestDatabase::TContent::Empty);
        db->Execute(QStringLiteral(
            "insert into ETABLISSEMENT (ID, DESIGNATION) values (3, 'Alpha');"
            "insert into ETABLISSEMENT (ID, DESIGNATION) values (5, 'Bêta');"
            "insert into ETABLISSEMENT (ID, DESIGNATION) values (8, 'Gamma')"));
        FShared = std::make_unique<TSharedConnection>(std::move(db));
    }

    void cleanupTestCase()
    {
        FShared.reset();
    }

    void freshFrame()
    {
        TFrameSelect frame;
        QCOMPARE(frame.size(), QSize(283, 26));
        QCOMPARE(frame.LabelDesignation->geometry(), QRect(16, 4, 89, 17));
        QCOMPARE(frame.LabelTous->geometry(), QRect(120, 5, 49, 17));
        QCOMPARE(frame.BtnSelect->geometry(), QRect(190, 2, 83, 21));
        QCOMPARE(frame.LabelDesignation->Caption(), QStringLiteral("FieldLabel"));
        QCOMPARE(frame.LabelTous->Caption(), QStringLiteral("Tous"));
        QCOMPARE(frame.BtnSelect->text(), QStringLiteral("Sélectionner"));
        // No dialog exists until SetupSelection creates it.
        QVERIFY(!frame.SelectionForm());
        // used before set-up: no dialog to show, no condition
        frame.BtnSelect->click();
        QCOMPARE(frame.GetSQLClause(true), QString());
        QCOMPARE(frame.LabelTous->Caption(), QStringLiteral("Tous"));
    }

    void setup()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(Establishments);
        TFrameSelect frame;
        // The field name goes into the clause as given, prefix included, as the expected clauses
        // in operatorRules show.
        frame.SetupSelection(&dataSet, QStringLiteral("INDIVIDU.ETABLISSEMENT"), QStringLiteral("Etablissement"));

        QCOMPARE(frame.LabelDesignation->Caption(), QStringLiteral("Etablissement"));
        QCOMPARE(frame.LabelTous->Caption(), QStringLiteral("Tous"));
        TFormSelection* form = frame.SelectionForm();
        QVERIFY(form);
        // The dialog is a child of the frame, so Qt destroys it with the frame; the same dialog is
        // reused on every showing.
        QCOMPARE(form->parent(), &frame);
        QCOMPARE(form->windowTitle(), QStringLiteral("Etablissement"));
        TQRVDatasetCheckListBox* list = form->QRVDatasetCheckListBox1;
        QCOMPARE(list->Fieldname(), QStringLiteral("INDIVIDU.ETABLISSEMENT"));
        QCOMPARE(list->FieldLabel(), QStringLiteral("Etablissement"));
        // IDs are kept as strings; -1 is the "Aucun" entry placed ahead of the statement's rows.
        QCOMPARE(list->ItemIDList(), (QStringList{"-1", "3", "5", "8"}));
        QCOMPARE(list->item(0)->text(), QStringLiteral("Aucun"));
        // Every entry starts checked, which is why both forms of the clause are empty.
        QVERIFY(list->AllChecked());
        QCOMPARE(frame.GetSQLClause(false), QString());
        QCOMPARE(frame.GetSQLClause(true), QString());
    }

    void dialogLayout()
    {
        TFormSelection form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Sélection"));
        // The three parts stack from the top: the list from 0 to 253, Panel1 from 253 to 294 and
        // Panel2 from 294 to 335, filling the 335-pixel height.
        QCOMPARE(form.size(), QSize(359, 335));
        QCOMPARE(form.QRVDatasetCheckListBox1->geometry(), QRect(0, 0, 359, 253));
        QCOMPARE(form.Panel1->geometry(), QRect(0, 253, 359, 41));
        QCOMPARE(form.Panel2->geometry(), QRect(0, 294, 359, 41));
        QCOMPARE(form.btnSelectAll->geometry(), QRect(8, 8, 120, 25));
        QCOMPARE(form.BtnUnSelectAll->geometry(), QRect(144, 8, 120, 25));
        QCOMPARE(form.Valider->geometry(), QRect(250, 5, 94, 28));
        QCOMPARE(form.btnSelectAll->text(), QStringLiteral("Tout sélectionner"));
        QCOMPARE(form.BtnUnSelectAll->text(), QStringLiteral("Ne rien sélectionner"));
        QCOMPARE(form.Valider->text(), QStringLiteral("Valider"));
        QCOMPARE(form.QRVDatasetCheckListBox1->Columns(), 2);
        QCOMPARE(form.QRVDatasetCheckListBox1->ItemHeight(), 13);
        QVERIFY(!form.QRVDatasetCheckListBox1->StringIdentifiers());

        // "Valider" follows the right edge, the list takes the rest of the height
        form.resize(459, 435);
        form.show();
        // Geometry is read only once the window is exposed and the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Valider->geometry(), QRect(350, 5, 94, 28));
        QCOMPARE(form.QRVDatasetCheckListBox1->geometry(), QRect(0, 0, 459, 353));
        form.hide();
    }

    void operatorRules_data()
    {
        QTest::addColumn<QStringList>("steps");
        // result is the value passed to finished (1 after Valider, 0 after the close box), label
        // is the caption after the dialog, and alone is the clause without " and ".
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("alone");

        QTest::newRow("unchanged, Valider") << QStringList{"valider"} << 1 << "Tous" << "";
        // Unchecking Bêta (5) leaves -1, 3 and 8; because "Aucun" is still checked, the null test
        // stays.
        QTest::newRow("one unchecked, Valider")
            << QStringList{"-Bêta", "valider"} << 1 << "Sélection"
            << " (INDIVIDU.ETABLISSEMENT in (-1,3,8) or INDIVIDU.ETABLISSEMENT is null) ";
        // With "Aucun" unchecked, the three real IDs remain and the null test goes.
        QTest::newRow("Aucun unchecked") << QStringList{"-Aucun", "valider"} << 1 << "Sélection"
                                         << " (INDIVIDU.ETABLISSEMENT in (3,5,8)) ";
        // Valider with nothing checked checks every entry again, so the label returns to "Tous"
        // and no clause is built.
        QTest::newRow("nothing, Valider checks everything") << QStringList{"none", "valider"} << 1 << "Tous" << "";
        // The close box keeps the empty marks: the label says "Sélection", yet no clause comes
        // out.
        QTest::newRow("nothing, close box") << QStringList{"none", "close"} << 0 << "Sélection" << "";
        QTest::newRow("one unchecked, close box keeps it")
            << QStringList{"-Gamma", "close"} << 0 << "Sélection"
            << " (INDIVIDU.ETABLISSEMENT in (-1,3,5) or INDIVIDU.ETABLISSEMENT is null) ";
        // Select-all before the close box restores every mark, so the label goes back to "Tous".
        QTest::newRow("everything again, close box") << QStringList{"-Alpha", "-Gamma", "all", "close"} << 0 << "Tous"
                                                     << "";
        // Toggling the same entry twice ends where it started.
        QTest::newRow("unchecked and checked back") << QStringList{"-Alpha", "-Alpha", "valider"} << 1 << "Tous" << "";
        // Escape does not end the dialog, and the marks changed before it already count.
        QTest::newRow("Esc leaves the dialog open") << QStringList{"-Alpha", "esc"} << -1 << "Sélection"
                                                    << " (INDIVIDU.ETABLISSEMENT in (-1,5,8) or "
                                                       "INDIVIDU.ETABLISSEMENT is null) ";
    }
    void operatorRules()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, result);
        QFETCH(QString, label);
        QFETCH(QString, alone);

        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(Establishments);
        TFrameSelect frame;
        frame.SetupSelection(&dataSet, QStringLiteral("INDIVIDU.ETABLISSEMENT"), QStringLiteral("Etablissement"));

        // Starts at -2, a value none of the rows expects, so a missing finished signal shows up as
        // a mismatch.
        int seen = -2;
        connect(frame.SelectionForm(), &QDialog::finished, this, [&seen](int r) { seen = r; });
        WhenModal([&](QDialog* dialog) {
            // Only the frame's own dialog is driven; any other modal dialog is left alone.
            if (dialog == frame.SelectionForm())
                Play(frame.SelectionForm(), steps);
        });
        QTest::mouseClick(frame.BtnSelect, Qt::LeftButton);

        QCOMPARE(seen, result);
        QCOMPARE(frame.LabelTous->Caption(), label);
        QCOMPARE(frame.GetSQLClause(false), alone);
        // The joined form is the lone clause behind " and ", or empty when nothing is restricted.
        QCOMPARE(frame.GetSQLClause(true), alone.isEmpty() ? QString() : QStringLiteral(" and ") + alone);
    }

    void marksPersistBetweenShowings()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        dataSet.SetText(Establishments);
        TFrameSelect frame;
        // The field has no table prefix here, so the clause reads ETABLISSEMENT.
        frame.SetupSelection(&dataSet, QStringLiteral("ETABLISSEMENT"), QStringLiteral("Etablissement"));
        TFormSelection* form = frame.SelectionForm();

        WhenModal([&](QDialog*) { Play(form, {QStringLiteral("-Aucun"), QStringLiteral("-Alpha"), QStringLiteral("valider")}); });
        // Called directly instead of through a mouse click; the handler above drives this showing.
        frame.BtnSelectClick();
        bool alphaStillUnchecked = false;
        WhenModal([&](QDialog*) {
            // Index 1 is Alpha, since "Aucun" sits at index 0; its mark from the first showing
            // must still be off.
            alphaStillUnchecked = !form->QRVDatasetCheckListBox1->Checked(1);
            Play(form, {QStringLiteral("close")});
        });
        frame.BtnSelectClick();
        QVERIFY(alphaStillUnchecked);
        QCOMPARE(frame.SelectionForm(), form);
        // "Aucun" and Alpha (3) are unchecked, which leaves 5 and 8 without a null test.
        QCOMPARE(frame.GetSQLClause(false), QStringLiteral(" (ETABLISSEMENT in (5,8)) "));
        QCOMPARE(frame.LabelTous->Caption(), QStringLiteral("Sélection"));

        // a new set-up reloads and checks everything, on the same dialog; the label stays
        dataSet.SetText(QStringLiteral("select ID, DESIGNATION from ETABLISSEMENT where ID > 3 order by ID"));
        // The new statement drops ID 3, so the list holds -1, 5 and 8, all checked.
        frame.SetupSelection(&dataSet, QStringLiteral("INDIVIDU.ETABLISSEMENT"), QStringLiteral("Établissement"));
        QCOMPARE(frame.SelectionForm(), form);
        QCOMPARE(form->QRVDatasetCheckListBox1->ItemIDList(), (QStringList{"-1", "5", "8"}));
        QCOMPARE(frame.GetSQLClause(false), QString());
        QCOMPARE(frame.LabelTous->Caption(), QStringLiteral("Sélection"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Établissement"));
    }

    void setupError()
    {
        TQRVClientDataSet dataSet;
        ConnectDataSet(&dataSet);
        // Selecting ID alone is enough to make SetupSelection throw EDatabaseError.
        dataSet.SetText(QStringLiteral("select ID from ETABLISSEMENT"));
        TFrameSelect frame;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 frame.SetupSelection(&dataSet, QStringLiteral("REGIME"), QStringLiteral("Régime")));
        // The label caption is set before loading fails, so it already shows the new text.
        QCOMPARE(frame.LabelDesignation->Caption(), QStringLiteral("Régime"));
    }

private:
    // Keeps the test database and its shared connection alive for the whole test case.
    std::unique_ptr<TSharedConnection> FShared;
};

TERVANE_TEST_MAIN(TestFrameSelection)
#include "tst_frame_selection.moc"
