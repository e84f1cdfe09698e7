/*
 * Tests the general helpers against files under a test prefix: path joining, the hourglass cursor,
 * string reads from a registry store written in REGEDIT4 text, and ini reads that write a missing
 * default back. Data-driven cases pair each input with the expected result and, for the file
 * readers, with the file contents left afterwards, so a read that rewrites or creates a file it
 * should leave alone fails.
 */
#include "common/FonctionsUtiles.h"
#include "testsupport/TestPrefix.h"
#include "testsupport/ConfigTestFiles.h"
#include "platform/ini/IniFile.h"

#include <QCursor>
#include <QGuiApplication>

using namespace ConfigTestFiles;

class TestFonctionsUtiles : public QObject {
    Q_OBJECT
private slots:
    void joinPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("backslash added") << "C:\\a" << "b" << "C:\\a\\b";
        QTest::newRow("backslash kept") << "C:\\a\\" << "b" << "C:\\a\\b";
        QTest::newRow("no folder") << "" << "b" << "b";
        QTest::newRow("no name") << "C:\\a" << "" << "C:\\a";
        QTest::newRow("neither") << "" << "" << "";
        // Only the folder's trailing backslash is checked, so one leading the name is kept and
        // doubles.
        QTest::newRow("name with backslash") << "C:\\a\\" << "\\b" << "C:\\a\\\\b";
    }

    void joinPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(JoinPath(folder, name), expected);
    }

    // Two calls must leave one override cursor: one restore clears it, as the final check shows.
    void hourglassOnceWhateverTheCalls()
    {
        ShowHourglass();
        ShowHourglass();
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void readRegistryString_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("expected");
        const QByteArray head = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\InterBase\\CurrentVersion]\r\n";
        // The doubled backslash of the store's text reads as one in the value.
        QTest::newRow("value") << head + "\"ServerDirectory\"=\"D:\\\\IB\"\r\n" << false << "D:\\IB";
        QTest::newRow("value missing") << head << false << "default";
        QTest::newRow("value empty") << head + "\"ServerDirectory\"=\"\"\r\n" << false << "default";
        // A dword is not a string, so the default comes back.
        QTest::newRow("integer value") << head + "\"ServerDirectory\"=dword:00000001\r\n" << false << "default";
        QTest::newRow("key missing") << QByteArray("REGEDIT4\r\n") << false << "default";
        QTest::newRow("no store") << QByteArray() << false << "default";
        // The same value as the first case, yet a store that cannot be written reads as the
        // default.
        QTest::newRow("store not writable") << head + "\"ServerDirectory\"=\"D:\\\\IB\"\r\n" << true << "default";
    }

    void readRegistryString()
    {
        QFETCH(QByteArray, store);
        QFETCH(bool, readOnly);
        QFETCH(QString, expected);
        TTestPrefix prefix;
        // The store file the registry reads use, in the prefix's own folder.
        const QString file = prefix.Path() + QStringLiteral("/system.reg");
        if (!store.isEmpty()) {
            Write(file, store);
            if (readOnly)
                MakeReadOnly(file);
        }
        QCOMPARE(ReadRegistryString(TRegistryRoot::LocalMachine, QStringLiteral("SOFTWARE\\Borland\\InterBase\\CurrentVersion"),
                                    QStringLiteral("ServerDirectory"), QStringLiteral("default")),
                 expected);
        // The store must be left byte for byte as it was, and one that was missing must not be
        // created.
        QCOMPARE(Read(file), store.isEmpty() ? QByteArray("<missing>") : store);
    }

    void readIniString_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QByteArray>("after");
        // The default is written back after the existing keys, with CRLF endings.
        QTest::newRow("missing key gets the default written")
            << QByteArray("[General]\r\nOther=1\r\n") << "3" << QByteArray("[General]\r\nOther=1\r\nSQLDialect=3\r\n");
        QTest::newRow("empty value reads as the default, file untouched")
            << QByteArray("[General]\r\nSQLDialect=\r\n") << "3" << QByteArray("[General]\r\nSQLDialect=\r\n");
        // The key matches whatever its case, and the file keeps its lowercase spelling.
        QTest::newRow("value wins over the default")
            << QByteArray("[General]\r\nsqldialect=1\r\n") << "1" << QByteArray("[General]\r\nsqldialect=1\r\n");
    }

    void readIniString()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, expected);
        QFETCH(QByteArray, after);
        TTestPrefix prefix;
        const QString local = prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        Write(local, before);
        TIniFile ini(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        QCOMPARE(ReadIniString(ini, QStringLiteral("General"), QStringLiteral("SQLDialect"), QStringLiteral("3")), expected);
        QCOMPARE(Read(local), after);
    }

    void readIniStringWriteFailureReachesTheCaller()
    {
        TTestPrefix prefix;
        // The folder does not exist under the prefix, so writing the missing default fails and the
        // exception reaches the caller.
        TIniFile ini(QStringLiteral("C:\\Absent\\Tervane.ini"));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ReadIniString(ini, QStringLiteral("General"), QStringLiteral("debug"), QStringLiteral("0")));
    }
};

TERVANE_TEST_MAIN(TestFonctionsUtiles)
#include "tst_fonctionsutiles.moc"
