/*
 * Checks the wallet selection frame: its fixed geometry, captions and focus order, and how each of
 * its four combo boxes is bound to a wallet field. It also checks the SQL condition GetWhereClause
 * builds from the current choices, and FillServiceCombo refilling any combo from service codes.
 * Each *_data method lists rows that Qt Test feeds one by one to the test of the same name. A
 * fresh frame has no current item in any combo, so nothing chosen yields an empty condition. Each
 * chosen item adds field=id, and GetWhereClause(true) prefixes the result with " and " so it can
 * be appended to an existing clause.
 */
#include "common/Globals.h"
#include "testsupport/TestPrefix.h"
#include "filters/QRVComboBox.h"
#include "selection/FrameSelectPorteMonnaieUnit.h"

#include <QGroupBox>
#include <QLabel>

namespace {

QStringList Captions(const QComboBox& combo)
{
    // Item texts in index order, empty items included, for comparison with the expected lists.
    QStringList captions;
    for (int i = 0; i < combo.count(); ++i)
        captions << combo.itemText(i);
    return captions;
}

void Choose(QComboBox* combo, const QString& caption)
{
    // Exact matching keeps a caption from selecting an item that merely contains it. When the
    // caption is absent, QVERIFY2 records the failure and returns from Choose only, and the caller
    // goes on with the combo unchanged.
    const int index = combo->findText(caption, Qt::MatchExactly);
    QVERIFY2(index >= 0, qPrintable(caption));
    combo->setCurrentIndex(index);
}

} // namespace

class TestFramePorteMonnaie : public QObject {
    Q_OBJECT
private slots:
    void layout()
    {
        TFrameSelectPorteMonnaie frame;
        // Sizes and positions are in pixels. The group box fills the 195×104 frame less two pixels
        // of width and three of height.
        QCOMPARE(frame.size(), QSize(195, 104));
        QCOMPARE(frame.GroupBox1->geometry(), QRect(0, 0, 193, 101));
        QCOMPARE(frame.GroupBox1->title(), QStringLiteral("Sélectionner un porte-monnaie"));
        const QList<std::tuple<QWidget*, QRect>> placed = {
            // three labels widened to their captions in the shipped font (tests/layout)
            {frame.Label3, QRect(8, 21, 37, 13)},          {frame.Label6, QRect(8, 42, 44, 13)},
            {frame.Label4, QRect(8, 62, 32, 13)},          {frame.Label5, QRect(8, 79, 46, 13)},
            {frame.ComboService, QRect(58, 18, 129, 21)},  {frame.ComboForfait, QRect(58, 36, 129, 21)},
            {frame.ComboAnnee, QRect(58, 56, 78, 21)},     {frame.ComboTrimestre, QRect(58, 74, 78, 21)},
        };
        for (const auto& [widget, rect] : placed) {
            QCOMPARE(widget->parentWidget(), frame.GroupBox1);
            QCOMPARE(widget->geometry(), rect);
        }
        QCOMPARE(frame.Label3->text(), QStringLiteral("Service"));
        // The label reads "Forf/Tick" while the combo's field label is "Forfait/Ticket".
        QCOMPARE(frame.Label6->text(), QStringLiteral("Forf/Tick"));
        QCOMPARE(frame.Label4->text(), QStringLiteral("Annee"));
        QCOMPARE(frame.Label5->text(), QStringLiteral("Trimestre"));
        // Focus moves from service to plan and from year to term.
        QCOMPARE(frame.ComboService->nextInFocusChain(), frame.ComboForfait);
        QCOMPARE(frame.ComboAnnee->nextInFocusChain(), frame.ComboTrimestre);
    }

    void comboBoxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fieldname");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("noChoice");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("ids");

        // Service ids are not positions: Cafétéria is id 5 and Photocopieur id 7. This combo alone
        // has no empty item and does not allow no choice.
        QTest::newRow("service") << "ComboService" << "PORTE_MONNAIE.service" << "Service" << false
                                 << QStringList{"Restauration", "Produits", "Cafétéria", "Photocopieur"}
                                 << QStringList{"1", "2", "5", "7"};
        QTest::newRow("plan") << "ComboForfait" << "PORTE_MONNAIE.SOUS_SERVICE" << "Forfait/Ticket" << true
                              << QStringList{"", "Forfait", "Ticket"} << QStringList{"", "1", "2"};
        // Years 2000 to 2009 follow an empty item, with ids equal to their captions.
        QStringList years{""};
        for (int y = 2000; y <= 2009; ++y)
            years << QString::number(y);
        QTest::newRow("year") << "ComboAnnee" << "PORTE_MONNAIE.annee" << "Annee" << true << years << years;
        QTest::newRow("term") << "ComboTrimestre" << "PORTE_MONNAIE.trimestre" << "Trimestre" << true
                              << QStringList{"", "1", "2", "3"} << QStringList{"", "1", "2", "3"};
    }
    void comboBoxes()
    {
        QFETCH(QString, name);
        QFETCH(QString, fieldname);
        QFETCH(QString, label);
        QFETCH(bool, noChoice);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, ids);

        TFrameSelectPorteMonnaie frame;
        auto* combo = frame.findChild<TQRVComboBox*>(name);
        QVERIFY(combo);
        QCOMPARE(combo->Fieldname(), fieldname);
        QCOMPARE(combo->FieldLabel(), label);
        QCOMPARE(combo->NoChoiceAllowed(), noChoice);
        QVERIFY(!combo->WithNoneSelection());
        QVERIFY(!combo->StringIdentifiers());
        QCOMPARE(combo->NoChoiceDesignation(), QStringLiteral(" "));
        QCOMPARE(Captions(*combo), captions);
        QCOMPARE(combo->ItemsIDs(), ids);
        // An index of -1 means nothing is selected until the user or a test chooses an item.
        QCOMPARE(combo->currentIndex(), -1);
    }

    void whereClause_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("alone");
        QTest::addColumn<QString>("joined");

        QTest::newRow("nothing chosen") << "" << "" << "" << "" << "" << "";
        // Each condition uses the item id, not its caption: Produits is 2 and Forfait 1.
        // Conditions come in service, plan, year, term order, joined by " and ".
        QTest::newRow("Produits, Forfait, 2004")
            << "Produits" << "Forfait" << "2004" << ""
            << "PORTE_MONNAIE.service=2 and PORTE_MONNAIE.SOUS_SERVICE=1 and PORTE_MONNAIE.annee=2004"
            << " and PORTE_MONNAIE.service=2 and PORTE_MONNAIE.SOUS_SERVICE=1 and PORTE_MONNAIE.annee=2004";
        QTest::newRow("term only") << "" << "" << "" << "3" << "PORTE_MONNAIE.trimestre=3"
                                   << " and PORTE_MONNAIE.trimestre=3";
        QTest::newRow("all four") << "Photocopieur" << "Ticket" << "2009" << "1"
                                  << "PORTE_MONNAIE.service=7 and PORTE_MONNAIE.SOUS_SERVICE=2 and "
                                     "PORTE_MONNAIE.annee=2009 and PORTE_MONNAIE.trimestre=1"
                                  << " and PORTE_MONNAIE.service=7 and PORTE_MONNAIE.SOUS_SERVICE=2 and "
                                     "PORTE_MONNAIE.annee=2009 and PORTE_MONNAIE.trimestre=1";
        QTest::newRow("year and term") << "" << "" << "2000" << "2"
                                       << "PORTE_MONNAIE.annee=2000 and PORTE_MONNAIE.trimestre=2"
                                       << " and PORTE_MONNAIE.annee=2000 and PORTE_MONNAIE.trimestre=2";
    }
    void whereClause()
    {
        QFETCH(QString, service);
        QFETCH(QString, plan);
        QFETCH(QString, year);
        QFETCH(QString, term);
        QFETCH(QString, alone);
        QFETCH(QString, joined);

        TFrameSelectPorteMonnaie frame;
        if (!service.isEmpty())
            Choose(frame.ComboService, service);
        if (!plan.isEmpty())
            Choose(frame.ComboForfait, plan);
        if (!year.isEmpty())
            Choose(frame.ComboAnnee, year);
        if (!term.isEmpty())
            Choose(frame.ComboTrimestre, term);
        QCOMPARE(frame.GetWhereClause(false), alone);
        // Passing true gives the same conditions with a leading " and ". With nothing chosen both
        // forms are empty, never a bare " and ".
        QCOMPARE(frame.GetWhereClause(true), joined);
    }

    void emptyEntryLiftsTheCondition()
    {
        TFrameSelectPorteMonnaie frame;
        Choose(frame.ComboService, QStringLiteral("Restauration"));
        Choose(frame.ComboForfait, QStringLiteral("Ticket"));
        Choose(frame.ComboAnnee, QStringLiteral("2004"));
        Choose(frame.ComboTrimestre, QStringLiteral("2"));
        // Index 0 is the empty item in these two combos, so choosing it drops their conditions
        // while service (Restauration, id 1) and term stay.
        for (QComboBox* combo : {static_cast<QComboBox*>(frame.ComboForfait), static_cast<QComboBox*>(frame.ComboAnnee)})
            combo->setCurrentIndex(0);
        QCOMPARE(frame.GetWhereClause(false), QStringLiteral("PORTE_MONNAIE.service=1 and PORTE_MONNAIE.trimestre=2"));
        frame.ComboTrimestre->setCurrentIndex(0);
        QCOMPARE(frame.GetWhereClause(false), QStringLiteral("PORTE_MONNAIE.service=1"));
    }

    void disabledComboContributesNothing()
    {
        TFrameSelectPorteMonnaie frame;
        Choose(frame.ComboService, QStringLiteral("Cafétéria"));
        Choose(frame.ComboAnnee, QStringLiteral("2004"));
        // Cafétéria stays selected but, once the combo is disabled, adds nothing.
        frame.ComboService->setEnabled(false);
        QCOMPARE(frame.GetWhereClause(false), QStringLiteral("PORTE_MONNAIE.annee=2004"));
        QCOMPARE(frame.GetWhereClause(true), QStringLiteral(" and PORTE_MONNAIE.annee=2004"));
    }

    void fillServiceCombo_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<bool>("allServices");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("firstClause");

        // Code 6 becomes "Tous services" when allServices is true and is dropped when it is false.
        // An unknown code such as 10 still gets an item, captioned "Service inconnu".
        QTest::newRow("all services entry") << QList<int>{6, 1} << true << QStringList{"Tous services", "Restauration"}
                                            << QStringList{"6", "1"} << "";
        QTest::newRow("code 6 skipped") << QList<int>{3, 6, 10} << false << QStringList{"Accès", "Service inconnu"}
                                        << QStringList{"3", "10"} << "S=3";
        QTest::newRow("no codes") << QList<int>() << true << QStringList{"Tous services"} << QStringList{"6"} << "";
    }
    void fillServiceCombo()
    {
        QFETCH(QList<int>, codes);
        QFETCH(bool, allServices);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, ids);
        QFETCH(QString, firstClause);

        TQRVComboBox combo;
        // The combo starts with none-selection on and a stale item "99", so the test also shows
        // that FillServiceCombo clears both before filling.
        combo.SetWithNoneSelection(true);
        combo.AddIDItem(QStringLiteral("99"), QStringLiteral("ancienne"));
        FillServiceCombo(&combo, codes, allServices, QStringLiteral("S"));
        QCOMPARE(combo.Fieldname(), QStringLiteral("S"));
        QVERIFY(!combo.WithNoneSelection());
        QCOMPARE(combo.NoChoiceAllowed(), allServices);
        QCOMPARE(Captions(combo), captions);
        QCOMPARE(combo.ItemsIDs(), ids);
        // The first item is selected after filling. Choosing "Tous services" (id 6) gives no
        // condition, while any other item gives S=id, for example "S=3".
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.GetSQLClause(false), firstClause);
        // Skipped for the single-item row, which has no second item to choose.
        if (combo.count() > 1) {
            combo.setCurrentIndex(1);
            QCOMPARE(combo.GetSQLClause(false), QStringLiteral("S=") + ids[1]);
        }
    }
};

TERVANE_TEST_MAIN(TestFramePorteMonnaie)
#include "tst_frame_porte_monnaie.moc"
