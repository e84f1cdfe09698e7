/*
 * Tests the filter controls that turn an operator's choices into where-clause text. The combo box
 * maps the selected entry's id to Fieldname=id. Its optional leading no-choice entry adds nothing,
 * and its Aucun entry gives "is null". The check box picks between a true and a false condition.
 * Each control gives its clause alone or after " and ", appends it to a where text, and describes
 * itself for a summary. A control that is disabled itself adds nothing, while one disabled only
 * through its parent keeps its condition; QuotedStr and AppendControlClause are checked as the
 * helpers that build the text.
 */
#include "testsupport/TestPrefix.h"
#include "filters/QRVCheckBox.h"
#include "filters/QRVComboBox.h"

#include <memory>

namespace {

// Flags that MakeCombo sets before Clear, which is when they take effect; all are off by default.
struct TComboSetup {
    bool NoChoice = false;
    bool WithNone = false;
    bool StringIds = false;
};

/// A combo box on `Fieldname`, cleared with the given flags, then the given entries.
std::unique_ptr<TQRVComboBox> MakeCombo(const TComboSetup& setup, const QStringList& ids, const QStringList& captions)
{
    // Fieldname F and label Libellé are what the expected clauses, such as F=2, and descriptions,
    // such as "Libellé : c2|", are built on.
    auto combo = std::make_unique<TQRVComboBox>();
    combo->SetFieldname(QStringLiteral("F"));
    combo->SetFieldLabel(QStringLiteral("Libellé"));
    combo->SetNoChoiceAllowed(setup.NoChoice);
    combo->SetWithNoneSelection(setup.WithNone);
    combo->SetStringIdentifiers(setup.StringIds);
    // Clear lays down the no-choice and Aucun entries the flags ask for, so the ids added next
    // come after them; with both flags, ids 1,2,3 land at indices 2,3,4.
    combo->Clear();
    // captions must hold at least as many entries as ids.
    for (int i = 0; i < ids.size(); ++i)
        combo->AddIDItem(ids[i], captions[i]);
    return combo;
}

} // namespace

class TestFilterControls : public QObject {
    Q_OBJECT
private slots:
    // The entries Clear lays down for each pair of flags: a blank for no-choice, Aucun for the
    // none entry, the blank first when both are set.
    void comboClearLayout_data()
    {
        QTest::addColumn<bool>("noChoice");
        QTest::addColumn<bool>("withNone");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("no flags") << false << false << QStringList();
        QTest::newRow("no-choice") << true << false << QStringList{QStringLiteral(" ")};
        QTest::newRow("Aucun") << false << true << QStringList{QStringLiteral("Aucun")};
        QTest::newRow("both") << true << true << QStringList{QStringLiteral(" "), QStringLiteral("Aucun")};
    }
    void comboClearLayout()
    {
        QFETCH(bool, noChoice);
        QFETCH(bool, withNone);
        QFETCH(QStringList, entries);
        auto combo = MakeCombo({noChoice, withNone, false}, {}, {});
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(shown, entries);
        // Each laid-down entry has an empty id, so ItemsIDs holds that many empty strings.
        QCOMPARE(combo->ItemsIDs(), QStringList(QList<QString>(entries.size())));
        // Clear leaves nothing selected, hence no clause and no selected id.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->GetSQLClause(false), QString());
        QCOMPARE(combo->GetSelectedID(), QString());
    }

    // Changing the flags leaves the existing entries alone. Only the next Clear applies them,
    // replacing Un with the blank and Aucun entries.
    void comboFlagsTakeEffectAtNextClear()
    {
        auto combo = MakeCombo({}, {QStringLiteral("1")}, {QStringLiteral("Un")});
        combo->SetWithNoneSelection(true);
        combo->SetNoChoiceAllowed(true);
        QCOMPARE(combo->count(), 1);
        combo->Clear();
        QCOMPARE(combo->count(), 2);
        QVERIFY(combo->ItemsIDs().size() == 2);
    }

    // Each row gives the flags, ids with captions c1, c2, …, the selected index, and the expected
    // clause alone, after and, and described with | as separator.
    void comboClause_data()
    {
        QTest::addColumn<bool>("noChoice");
        QTest::addColumn<bool>("withNone");
        QTest::addColumn<bool>("stringIds");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("alone");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("description");

        const QStringList nums{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        // Index -1 selects nothing, so every output is empty.
        QTest::newRow("nothing selected") << false << false << false << nums << -1 << true << "" << "" << "";
        QTest::newRow("plain entry") << false << false << false << nums << 1 << true
                                     << "F=2" << " and F=2" << "Libellé : c2|";
        QTest::newRow("no-choice entry") << true << false << false << nums << 0 << true << "" << "" << "";
        // With the no-choice entry at 0, index 2 holds id 2 with caption c2, hence F=2.
        QTest::newRow("after no-choice") << true << false << false << nums << 2 << true
                                         << "F=2" << " and F=2" << "Libellé : c2|";
        // Aucun gives F is null and is described by its own text.
        QTest::newRow("Aucun first") << false << true << false << nums << 0 << true
                                     << "F is null" << " and F is null" << "Libellé : Aucun|";
        QTest::newRow("entry after Aucun") << false << true << false << nums << 1 << true
                                           << "F=1" << " and F=1" << "Libellé : c1|";
        // With both flags, Aucun sits at index 1, behind the blank.
        QTest::newRow("Aucun second") << true << true << false << nums << 1 << true
                                      << "F is null" << " and F is null" << "Libellé : Aucun|";
        QTest::newRow("both flags, no-choice") << true << true << false << nums << 0 << true << "" << "" << "";
        // Text ids do not change the is null form.
        QTest::newRow("Aucun with text ids") << false << true << true << nums << 0 << true
                                             << "F is null" << " and F is null" << "Libellé : Aucun|";
        // Text ids are quoted with QuotedStr, which doubles the apostrophe.
        QTest::newRow("text id with apostrophe")
            << false << false << true << QStringList{QStringLiteral("l'aile"), QStringLiteral("b")} << 0 << true
            << "F='l''aile'" << " and F='l''aile'" << "Libellé : c1|";
        // Without StringIdentifiers, the id text goes into the clause as it stands.
        QTest::newRow("numeric id verbatim") << false << false << false << QStringList{QStringLiteral("l'aile")} << 0
                                             << true << "F=l'aile" << " and F=l'aile" << "Libellé : c1|";
        // A combo disabled itself gives neither a clause nor a description, Aucun included.
        QTest::newRow("disabled") << false << true << false << nums << 1 << false << "" << "" << "";
        QTest::newRow("disabled on Aucun") << false << true << false << nums << 0 << false << "" << "" << "";
    }
    void comboClause()
    {
        QFETCH(bool, noChoice);
        QFETCH(bool, withNone);
        QFETCH(bool, stringIds);
        QFETCH(QStringList, ids);
        QFETCH(int, selected);
        QFETCH(bool, enabled);
        QFETCH(QString, alone);
        QFETCH(QString, joined);
        QFETCH(QString, description);

        QStringList captions;
        for (int i = 0; i < ids.size(); ++i)
            captions << QStringLiteral("c%1").arg(i + 1);
        auto combo = MakeCombo({noChoice, withNone, stringIds}, ids, captions);
        combo->setCurrentIndex(selected);
        combo->setEnabled(enabled);

        QCOMPARE(combo->GetSQLClause(false), alone);
        QCOMPARE(combo->GetSQLClause(true), joined);
        QCOMPARE(combo->GetFilterDescription(QStringLiteral("|")), description);

        QString where;
        // On an empty text, AppendSQLClause adds the clause alone; on a non-empty one, the joined
        // form, so A becomes "A and F=2".
        combo->AppendSQLClause(where);
        QCOMPARE(where, alone);
        where = QStringLiteral("A");
        combo->AppendSQLClause(where);
        QCOMPARE(where, QStringLiteral("A") + joined);
    }

    // Each apostrophe is doubled and the whole text is wrapped in apostrophes; every other
    // character passes through, e.g. l'aile gives 'l''aile'.
    void quotedStr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("empty") << "" << "''";
        QTest::newRow("plain") << "abc" << "'abc'";
        QTest::newRow("apostrophe") << "l'aile" << "'l''aile'";
        QTest::newRow("apostrophes at both ends") << "'x'" << "'''x'''";
        QTest::newRow("two in a row") << "a''b" << "'a''''b'";
        QTest::newRow("only an apostrophe") << "'" << "''''";
        QTest::newRow("double quote and comma kept") << "a\"b,c" << "'a\"b,c'";
    }
    void quotedStr()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(QuotedStr(text), quoted);
    }

    // The clause takes its id from ItemsIDs, so renaming the shown text still gives F=7.
    void comboClauseIgnoresDisplayedText()
    {
        auto combo = MakeCombo({}, {QStringLiteral("7")}, {QStringLiteral("Sept")});
        combo->setItemText(0, QStringLiteral("Autre chose"));
        QCOMPARE(combo->GetSQLClause(false), QStringLiteral("F=7"));
    }

    // A combo disabled only through its parent still gives its condition, unlike the rows of
    // comboClause where the combo itself is disabled.
    void comboDisabledByParentKeepsItsCondition()
    {
        QWidget frame;
        // The frame owns the combo as its Qt parent and deletes it with itself.
        auto* combo = new TQRVComboBox(&frame);
        combo->SetFieldname(QStringLiteral("F"));
        // AddIDItem on an empty combo selects that entry, so no setCurrentIndex is needed.
        combo->AddIDItem(QStringLiteral("4"), QStringLiteral("Quatre"));
        frame.setEnabled(false);
        QCOMPARE(combo->GetSQLClause(false), QStringLiteral("F=4"));
    }

    void comboAddIDItemSelectsFirst()
    {
        TQRVComboBox combo;
        // Adding more entries keeps index 0 selected; only the first AddIDItem moves the
        // selection.
        for (int i = 1; i <= 3; ++i) {
            combo.AddIDItem(QString::number(i * 10), QStringLiteral("E%1").arg(i));
            QCOMPARE(combo.currentIndex(), 0);
        }
        QCOMPARE(combo.ItemsIDs(), (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
        combo.setCurrentIndex(2);
        QCOMPARE(combo.GetSelectedID(), QStringLiteral("30"));
        QCOMPARE(combo.GetSelectedIDAsInteger(), 30);
    }

    // The result is -1 whenever nothing is selected or the id does not parse as an integer;
    // negative ids parse.
    void comboSelectedIDAsInteger_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QStringList{QStringLiteral("12")} << 0 << 12;
        QTest::newRow("negative") << QStringList{QStringLiteral("-4")} << 0 << -4;
        QTest::newRow("empty id") << QStringList{QString()} << 0 << -1;
        QTest::newRow("text") << QStringList{QStringLiteral("abc")} << 0 << -1;
        QTest::newRow("nothing selected") << QStringList{QStringLiteral("12")} << -1 << -1;
    }
    void comboSelectedIDAsInteger()
    {
        QFETCH(QStringList, ids);
        QFETCH(int, selected);
        QFETCH(int, expected);
        TQRVComboBox combo;
        for (const QString& id : ids)
            combo.AddIDItem(id, QStringLiteral("x"));
        combo.setCurrentIndex(selected);
        QCOMPARE(combo.GetSelectedIDAsInteger(), expected);
    }

    // Both laid-down entries have empty ids, which give -1.
    void comboNoChoiceAndAucunHaveNoInteger()
    {
        auto combo = MakeCombo({true, true, false}, {QStringLiteral("5")}, {QStringLiteral("Cinq")});
        combo->setCurrentIndex(0);
        QCOMPARE(combo->GetSelectedIDAsInteger(), -1);
        combo->setCurrentIndex(1);
        QCOMPARE(combo->GetSelectedIDAsInteger(), -1);
    }

    // An entry added with addItem gets no id, so ItemsIDs is shorter than the entries. The clause
    // and the selected id then throw EListError, while GetSelectedIDAsInteger still returns -1.
    void comboShortIdentifierList()
    {
        TQRVComboBox combo;
        combo.SetFieldname(QStringLiteral("F"));
        combo.addItem(QStringLiteral("sans identifiant"));
        combo.setCurrentIndex(0);
        QVERIFY_THROWS_EXCEPTION(EListError, combo.GetSQLClause(false));
        QVERIFY_THROWS_EXCEPTION(EListError, combo.GetSelectedID());
        QCOMPARE(combo.GetSelectedIDAsInteger(), -1);
    }

    // The text property reads empty on the no-choice entry even though its shown text is a blank.
    // Writing text selects the entry with that caption.
    void comboTextProperty()
    {
        auto combo = MakeCombo({true, false, false}, {QStringLiteral("1")}, {QStringLiteral("Un")});
        combo->setCurrentIndex(0);
        QCOMPARE(combo->currentText(), QStringLiteral(" "));
        QCOMPARE(combo->property("text").toString(), QString());
        QCOMPARE(combo->GetFilterDescription(QStringLiteral("|")), QString());

        combo->setProperty("text", QStringLiteral("Un"));
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(combo->property("text").toString(), QStringLiteral("Un"));

        // a designation of blanks only describes nothing
        combo->AddIDItem(QStringLiteral("2"), QStringLiteral("  "));
        // A caption made only of blanks still gives its clause, F=2; only the description is
        // empty.
        combo->setCurrentIndex(2);
        QCOMPARE(combo->GetFilterDescription(QStringLiteral("|")), QString());
        QCOMPARE(combo->GetSQLClause(false), QStringLiteral("F=2"));
    }

    // A caption that is not all blanks is described as it stands, its blanks kept, and followed by
    // the separator.
    void comboDescriptionKeepsBlanks()
    {
        auto combo = MakeCombo({}, {QStringLiteral("1")}, {QStringLiteral(" Un ")});
        QCOMPARE(combo->GetFilterDescription(QStringLiteral(", ")), QStringLiteral("Libellé :  Un , "));
    }

    // The settings are set by name as Qt properties. NoChoiceDesignation, a blank by default, is
    // the text Clear gives the no-choice entry.
    void comboPublishedProperties()
    {
        TQRVComboBox combo;
        QCOMPARE(combo.NoChoiceDesignation(), QStringLiteral(" "));
        QVERIFY(combo.setProperty("Fieldname", QStringLiteral("PORTE_MONNAIE.annee")));
        QVERIFY(combo.setProperty("FieldLabel", QStringLiteral("Annee")));
        QVERIFY(combo.setProperty("NoChoiceAllowed", true));
        QVERIFY(combo.setProperty("WithNoneSelection", false));
        QVERIFY(combo.setProperty("StringIdentifiers", false));
        QVERIFY(combo.setProperty("NoChoiceDesignation", QStringLiteral("(tous)")));
        QStringList ids{QString(), QStringLiteral("2004")};
        // The combo keeps its own copy of the list: appending to ids afterwards still leaves two
        // ids.
        QVERIFY(combo.setProperty("ItemsIDs", ids));
        ids.append(QStringLiteral("changed after"));
        QCOMPARE(combo.ItemsIDs().size(), 2);
        // Entries added with addItem line up by index with the ids set above, so index 1 is 2004.
        combo.addItem(QString());
        combo.addItem(QStringLiteral("2004"));
        combo.setCurrentIndex(1);
        QCOMPARE(combo.GetSQLClause(true), QStringLiteral(" and PORTE_MONNAIE.annee=2004"));
        QCOMPARE(combo.GetFilterDescription(QString()), QStringLiteral("Annee : 2004"));
        combo.Clear();
        // Clear lays the no-choice entry down with the designation set above.
        QCOMPARE(combo.itemText(0), QStringLiteral("(tous)"));
    }

    // A checked box gives the true condition, an unchecked one the false condition. The joined
    // form wraps it as " and (...) " with a trailing blank, and only a checked box is described,
    // by its text.
    void checkBoxClause_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("clauseTrue");
        QTest::addColumn<QString>("clauseFalse");
        QTest::addColumn<QString>("alone");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("appendedToA");
        QTest::addColumn<QString>("description");

        const QString t = QStringLiteral("INDIVIDU.statut=1");
        const QString f = QStringLiteral("INDIVIDU.statut<>1");
        QTest::newRow("checked") << true << true << t << f << t << " and (INDIVIDU.statut=1) "
                                 << "A and (INDIVIDU.statut=1) " << "Commensaux|";
        QTest::newRow("unchecked") << false << true << t << f << f << " and (INDIVIDU.statut<>1) "
                                   << "A and (INDIVIDU.statut<>1) " << "";
        // An empty true condition gives no clause and leaves A as it is, yet the box is still
        // described.
        QTest::newRow("empty stored condition") << true << true << "" << f << "" << "" << "A" << "Commensaux|";
        // Disabled, the box gives neither a clause nor a description, checked or not.
        QTest::newRow("disabled checked") << true << false << t << f << "" << "" << "A" << "";
        QTest::newRow("disabled unchecked") << false << false << t << f << "" << "" << "A" << "";
    }
    void checkBoxClause()
    {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(QString, clauseTrue);
        QFETCH(QString, clauseFalse);
        QFETCH(QString, alone);
        QFETCH(QString, joined);
        QFETCH(QString, appendedToA);
        QFETCH(QString, description);

        TQRVCheckBox box;
        box.setText(QStringLiteral("Commensaux"));
        // setProperty returns true only for a declared Qt property, so the property names are
        // checked too.
        QVERIFY(box.setProperty("SQLclauseTrue", clauseTrue));
        QVERIFY(box.setProperty("SQLclauseFalse", clauseFalse));
        box.setChecked(checked);
        box.setEnabled(enabled);

        QCOMPARE(box.GetSQLClause(false), alone);
        QCOMPARE(box.GetSQLClause(true), joined);
        QCOMPARE(box.GetFilterDescription(QStringLiteral("|")), description);
        QString where;
        box.AppendSQLClause(where);
        QCOMPARE(where, alone);
        where = QStringLiteral("A");
        box.AppendSQLClause(where);
        QCOMPARE(where, appendedToA);
    }

    // A run of appends over several kinds of control: no leading " and ", nothing dangling.
    void appendRun_data()
    {
        QTest::addColumn<int>("comboIndex");
        QTest::addColumn<bool>("boxChecked");
        QTest::addColumn<int>("yearIndex");
        QTest::addColumn<QString>("where");
        // Index 0 of each combo is its no-choice entry, which adds nothing.
        QTest::newRow("nothing restricts") << 0 << false << 0 << "";
        QTest::newRow("first only") << 1 << false << 0 << "S=1";
        // Alone, the box's condition has no parentheses, since it is the first text added.
        QTest::newRow("middle only") << 0 << true << 0 << "INDIVIDU.statut=2";
        QTest::newRow("last only") << 0 << false << 1 << "Y=2004";
        // The box's joined form adds parentheses and a trailing blank, so two blanks come before
        // "and Y=2004".
        QTest::newRow("all") << 1 << true << 1 << "S=1 and (INDIVIDU.statut=2)  and Y=2004";
    }
    void appendRun()
    {
        QFETCH(int, comboIndex);
        QFETCH(bool, boxChecked);
        QFETCH(int, yearIndex);
        QFETCH(QString, where);

        TQRVComboBox service;
        service.SetFieldname(QStringLiteral("S"));
        service.SetNoChoiceAllowed(true);
        service.Clear();
        service.AddIDItem(QStringLiteral("1"), QStringLiteral("Restauration"));
        service.setCurrentIndex(comboIndex);
        TQRVCheckBox box;
        // Only the true condition is set; the unchecked rows expect nothing from the box here.
        box.SetSQLclauseTrue(QStringLiteral("INDIVIDU.statut=2"));
        box.setChecked(boxChecked);
        TQRVComboBox year;
        year.SetFieldname(QStringLiteral("Y"));
        year.SetNoChoiceAllowed(true);
        year.Clear();
        year.AddIDItem(QStringLiteral("2004"), QStringLiteral("2004"));
        year.setCurrentIndex(yearIndex);

        QString built;
        // The loop goes through the common IQRVSQLControl interface, so combos and the check box
        // are appended alike, in order.
        for (IQRVSQLControl* control : std::initializer_list<IQRVSQLControl*>{&service, &box, &year})
            AppendControlClause(built, *control);
        QCOMPARE(built, where);
    }
};

TERVANE_TEST_MAIN(TestFilterControls)
#include "tst_filter_controls.moc"
