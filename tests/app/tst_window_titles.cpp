// The title bar shows each window's own caption, as designed, and nothing after it: the test
// reads the title every window gives the X server (_NET_WM_NAME, what a desktop draws) under a
// virtual one (ctest runs it through xvfb-run).
#include "common/Globals.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "messages/FormShowMessage.h"
#include "platform/widgets/Dialogs.h"
#include "selection/FrameSelectIndiv.h"
#include "selection/FrameSelection.h"
#include "selection/SearchIndivGridUnit.h"
#include "selection/Selection.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

namespace {

// The title the X server holds for `window`, read by xprop.
QString DrawnTitle(QWidget* window)
{
    // Pending events are handled first, so that work queued after show() or a title change has run
    // before xprop asks the X server.
    QCoreApplication::processEvents();
    QProcess xprop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // accented letters as they are, not as octal escapes
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(environment);
    // With -notype, xprop prints the property as `_NET_WM_NAME = "text"`; winId() is the X window
    // id the server knows the widget by.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("-notype"),
                                          QStringLiteral("_NET_WM_NAME")});
    // A failure or timeout of 10 s yields a bracketed message instead of a title, so the caller's
    // QCOMPARE fails and shows xprop's error text.
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return QStringLiteral("(xprop: %1)").arg(QString::fromLocal8Bit(xprop.readAllStandardError()) + xprop.errorString());
    // _NET_WM_NAME = "text", with \" and \\ escaped
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // The first and last quotes bound the text, so quotes inside it, escaped as \", stay inside
    // the span.
    const qsizetype first = line.indexOf(u'"');
    const qsizetype last = line.lastIndexOf(u'"');
    // No pair of quotes, as when the property is not set, gives a marked text holding xprop's
    // line.
    if (first < 0 || last <= first)
        return QStringLiteral("(no title: %1)").arg(line);
    QString title;
    const QString quoted = line.mid(first + 1, last - first - 1);
    // Each backslash is dropped and the next character kept: `a\"b\\c` becomes `a"b\c`; a lone
    // trailing backslash is kept as is.
    for (qsizetype i = 0; i < quoted.size(); ++i)
        title += quoted[i] == u'\\' && i + 1 < quoted.size() ? quoted[++i] : quoted[i];
    return title;
}

} // namespace

class TestWindowTitles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Any other platform has no X server for xprop to query, so the whole case is skipped.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("titles are read from an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb (ctest does)");
    }

    void windows()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        TTestPrefix prefix;
        QVERIFY(QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane"))));
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        // The module's database is configured and published as the shared connection before the
        // window is built, which takes that connection.
        auto module = std::make_unique<TDBExpressConnection>(nullptr);
        db->Configure(*module->Database);
        SharedSQLConnection = module->Database;
        auto window = std::make_unique<TFMAJData>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // the trailing blank is the designed caption's
        QCOMPARE(DrawnTitle(window.get()), QStringLiteral("Modifications des portes monnaies "));

        QString selectionTitle;
        // The callback reads the title while the modal TFormSelection opened by the click below is
        // up; the comparison follows the click.
        WhenModal<TFormSelection>([&](TFormSelection* form) { selectionTitle = DrawnTitle(form); });
        QTest::mouseClick(window->Frame_SelectIndiv1->FSelectRegime->BtnSelect, Qt::LeftButton);
        QCOMPARE(selectionTitle, QStringLiteral("Régime"));

        QString searchTitle;
        WhenModal<TFormSearchIndivGrid>([&](TFormSearchIndivGrid* form) { searchTitle = DrawnTitle(form); });
        QTest::mouseClick(window->Frame_SelectIndiv1->ButtonOneIndiv, Qt::LeftButton);
        QCOMPARE(searchTitle, QStringLiteral("Recherche"));

        auto message = CreateSuiteMessageForm(QStringLiteral("Aucun enregistrement ne correspond à ce badge"));
        message->show();
        QVERIFY(QTest::qWaitForWindowExposed(message.get()));
        QCOMPARE(DrawnTitle(message.get()), QStringLiteral("Tervane"));

        // Teardown runs in reverse: the message and the window go before the module whose Database
        // the shared connection points to, then that pointer is cleared.
        message.reset();
        window.reset();
        module.reset();
        SharedSQLConnection = nullptr;
        Dialogs::Scripted().Shown = nullptr;
        // Any text recorded by the scripted dialogs during the run fails the test with that text.
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
    }

    void messageBoxes_data()
    {
        // `kind` picks the case of the switch below: 0 confirmation, 1 question, 2 error, any
        // other information; only a confirmation has a title of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("confirmation") << 0 << QStringLiteral("Confirmation");
        QTest::newRow("question") << 1 << QStringLiteral("Tervane");
        QTest::newRow("error") << 2 << QStringLiteral("Tervane");
        QTest::newRow("information") << 3 << QStringLiteral("Tervane");
    }
    void messageBoxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QString drawn;
        WhenModal<QMessageBox>([&](QMessageBox* box) { drawn = DrawnTitle(box); });
        // Scripting is turned off around the call so the Dialogs function opens a real QMessageBox
        // for the callback to read, then turned back on.
        Dialogs::Scripted().Active = false;
        const QString text = QStringLiteral("Texte");
        switch (kind) {
        case 0: Dialogs::Confirm(nullptr, text); break;
        case 1: Dialogs::AskYesNo(nullptr, text); break;
        case 2: Dialogs::Error(nullptr, text); break;
        default: Dialogs::Information(nullptr, text); break;
        }
        Dialogs::Scripted().Active = true;
        QCOMPARE(drawn, title);
    }
};

TERVANE_TEST_MAIN(TestWindowTitles)
#include "tst_window_titles.moc"
