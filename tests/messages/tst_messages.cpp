/*
 * Tests the suite's message box: how its window, panel and OK button are sized from the length of
 * the text, its designed layout, what FormShow resets, which actions close it and with what
 * result, and ShowSuiteMessage and ShowInfoMessage both scripted and shown for real. Per the
 * sizing rows, a text of up to 300 characters goes to SkinLabel1, and a longer one goes to Panel1
 * with the label left empty. Tests that show the box modally hand a WhenModal callback the dialog
 * once exec has shown it. TUnscripted switches Dialogs::Scripted() off for one test, so that the
 * real box appears.
 */
#include "common/Globals.h"
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "messages/FormShowMessage.h"
#include "platform/widgets/Dialogs.h"
#include "skin/ACTIVESKINLib_TLB.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

/// The platform's boxes shown for real while it lives.
class TUnscripted {
public:
    // Scripting is off only while the object lives. The destructor turns it back on when the test
    // returns, including an early return from a failed QVERIFY, so later tests still run scripted.
    TUnscripted() { Dialogs::Scripted().Active = false; }
    ~TUnscripted() { Dialogs::Scripted().Active = true; }
};

} // namespace

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void sizing_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("inPanel");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("panelWidth");
        QTest::addColumn<int>("panelHeight");

        // The columns are the window size and then the panel size. Up to 300 characters the
        // designed 380x200 stays. From 301 the panel is shown and is 10 pixels narrower than the
        // window. Width stops at 600 (1201 characters), and one more character raises the height
        // to 400 and the panel's height to 315.
        QTest::newRow("empty") << 0 << false << 380 << 200 << 360 << 113;
        QTest::newRow("300, the label's limit") << 300 << false << 380 << 200 << 360 << 113;
        QTest::newRow("301, raised to the minimum width") << 301 << true << 380 << 200 << 370 << 113;
        QTest::newRow("1000") << 1000 << true << 500 << 200 << 490 << 113;
        QTest::newRow("1201, widest") << 1201 << true << 600 << 200 << 590 << 113;
        QTest::newRow("1202, highest") << 1202 << true << 600 << 400 << 590 << 315;
        QTest::newRow("5000") << 5000 << true << 600 << 400 << 590 << 315;
    }
    void sizing()
    {
        QFETCH(int, length);
        QFETCH(bool, inPanel);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, panelWidth);
        QFETCH(int, panelHeight);

        // A non-ASCII letter with a space as every seventh character gives the text word breaks:
        // 14 characters make "éééééé éééééé ".
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(i % 7 == 6 ? u' ' : u'é');
        auto form = CreateSuiteMessageForm(text);
        QCOMPARE(form->MessageText(), text);
        // Once the text moves to the panel, the label's caption is emptied, not truncated.
        QCOMPARE(form->SkinLabel1->Caption(), inPanel ? QString() : text);
        QCOMPARE(form->Panel1->isVisibleTo(form.get()), inPanel);
        if (inPanel)
            QCOMPARE(form->Panel1->text(), text);
        QCOMPARE(form->size(), QSize(width, height));
        QCOMPARE(form->Panel1->size(), QSize(panelWidth, panelHeight));
        // The label keeps one geometry whatever the length; only the window, the panel and the
        // button change.
        QCOMPARE(form->SkinLabel1->geometry(), QRect(11, 16, 350, 111));
        // "OK" sits at 145 and keeps its distance to the bottom edge
        QCOMPARE(form->BtnOK->geometry(), QRect(145, height - 33, 75, 25));
        // the operator cannot resize it
        QCOMPARE(form->minimumSize(), form->maximumSize());
    }

    void designedLayout()
    {
        // Built directly rather than through CreateSuiteMessageForm, so it keeps the designed 208
        // height and the OK button at x 12, where the suite's form has 200 and 145.
        TShowMessageForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tervane"));
        QCOMPARE(form.size(), QSize(380, 208));
        QCOMPARE(form.BtnOK->geometry(), QRect(12, 175, 75, 25));
        QCOMPARE(form.BtnOK->text(), QStringLiteral("OK"));
        // As skinLabel shows below, Alignment 1 centres the text horizontally.
        QCOMPARE(form.SkinLabel1->Alignment(), 1);
        QVERIFY(!form.Panel1->isVisibleTo(&form));
        QCOMPARE(form.Panel1->geometry(), QRect(6, 8, 360, 113));

        // shown on its own (without ShowSuiteMessage's height), a long text grows from the
        // designed height
        form.SetMessageText(QString(1300, u'x'));
        // 1300 characters reach the 600x400 ceiling, and the button stays at x 12 and 33 pixels
        // above the bottom: 400 - 33 = 367.
        QCOMPARE(form.size(), QSize(600, 400));
        QCOMPARE(form.BtnOK->geometry(), QRect(12, 367, 75, 25));
    }

    void formShow()
    {
        // FormShow sets result back to 0 from the 7 set here and shows the hidden OK button again.
        // It copies a short text into Panel1 but leaves the panel hidden.
        auto form = CreateSuiteMessageForm(QStringLiteral("Court"));
        form->setResult(7);
        form->BtnOK->hide();
        form->FormShow();
        QCOMPARE(form->result(), 0);
        QVERIFY(form->BtnOK->isVisibleTo(form.get()));
        QCOMPARE(form->Panel1->text(), QStringLiteral("Court"));
        QVERIFY(!form->Panel1->isVisibleTo(form.get()));
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("result");
        // 1 and 0 are QDialog::Accepted and QDialog::Rejected: OK, Enter and Return accept, while
        // the window's close box rejects.
        QTest::newRow("click OK") << "click" << true << 1;
        QTest::newRow("Enter") << "enter" << true << 1;
        QTest::newRow("Return") << "return" << true << 1;
        QTest::newRow("close box") << "close" << true << 0;
        QTest::newRow("Esc does nothing") << "esc" << false << -1;
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QFETCH(int, result);

        auto form = CreateSuiteMessageForm(QStringLiteral("Bonjour"));
        bool closedByAction = false;
        // The callback runs while exec is modal. closedByAction records whether the action alone
        // hid the dialog, which the Esc row expects it not to.
        WhenModal([&](QDialog* dialog) {
            if (how == QLatin1String("click"))
                QTest::mouseClick(form->BtnOK, Qt::LeftButton);
            else if (how == QLatin1String("enter"))
                QTest::keyClick(dialog, Qt::Key_Enter);
            else if (how == QLatin1String("return"))
                QTest::keyClick(dialog, Qt::Key_Return);
            else if (how == QLatin1String("close"))
                dialog->close();
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
            closedByAction = !dialog->isVisible();
        });
        QCOMPARE(form->exec(), result);
        QCOMPARE(closedByAction, closes);
    }

    void scriptedShowRecordsTheText()
    {
        // With Shown pointing at a list, both calls record their text in order instead of showing
        // a box. The pointer is reset before the checks, because the list is local and must not be
        // written after this test.
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        ShowSuiteMessage(QStringLiteral("Un"));
        ShowInfoMessage(QStringLiteral("Aucun enregistrement ne correspond à ce badge"));
        Dialogs::Scripted().Shown = nullptr;
        QCOMPARE(shown, (QStringList{QStringLiteral("Un"), QStringLiteral("Aucun enregistrement ne correspond à ce badge")}));
    }

    void showSuiteMessageForReal()
    {
        TUnscripted unscripted;
        QString caption;
        QRect button;
        bool panelShown = true;
        // The callback skips any dialog that is not the message form, reads the caption, button
        // and panel state, and then clicks OK so that ShowInfoMessage can return. The button at y
        // 167 matches the sizing rows for a 200-high window (200 - 33).
        WhenModal([&](QDialog* dialog) {
            auto* form = qobject_cast<TShowMessageForm*>(dialog);
            if (!form)
                return;
            caption = form->SkinLabel1->Caption();
            button = form->BtnOK->geometry();
            panelShown = form->Panel1->isVisible();
            QTest::mouseClick(form->BtnOK, Qt::LeftButton);
        });
        ShowInfoMessage(QStringLiteral("Il est impossible d'effectuer un tri sur cette colonne"));
        QCOMPARE(caption, QStringLiteral("Il est impossible d'effectuer un tri sur cette colonne"));
        QCOMPARE(button, QRect(145, 167, 75, 25));
        QVERIFY(!panelShown);
        // After the click no modal widget may remain.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void skinLabel()
    {
        TSkinLabel label;
        // Properties are set by name through Qt's property system. Caption stays plain text, so
        // the markup shows as written.
        QVERIFY(label.setProperty("Caption", QStringLiteral("<b>Tous</b>")));
        QCOMPARE(label.text(), QStringLiteral("<b>Tous</b>"));
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSizeF(9.75);
        QVERIFY(label.setProperty("Font", font));
        QCOMPARE(label.font().pointSizeF(), 9.75);
        QVERIFY(label.setProperty("Alignment", 1));
        QVERIFY(label.alignment() & Qt::AlignHCenter);
        QVERIFY(label.setProperty("Alignment", 0));
        QVERIFY(label.alignment() & Qt::AlignLeft);
        QVERIFY(label.setProperty("Enabled", false));
        QVERIFY(!label.isEnabled());
    }
};

TERVANE_TEST_MAIN(TestMessages)
#include "tst_messages.moc"
