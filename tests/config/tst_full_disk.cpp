// A disk that fills up while the suite's configuration is written: every file keeps its
// content byte for byte and the operator is told. As root (CI) the disk is a small tmpfs filled
// to the last byte; otherwise the system's write is replaced by one that stops half-way.
#include "testsupport/ConfigTestFiles.h"
#include "testsupport/FullDisk.h"
#include "testsupport/TestPrefix.h"
#include "config/TervaneIniU.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/LocalFiles.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QProcess>
#include <cerrno>
#include <functional>
#include <unistd.h>

using namespace ConfigTestFiles;

namespace {

// The injected writer, when the disk cannot be a real small one.
void InjectHalfThenFull(bool full)
{
    LocalFiles::SetWriteFunction(full ? FullDisk::HalfThenFull : nullptr);
}

const QString IniName = QStringLiteral("C:\\Tervane\\Tervane.ini");

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        FMessages.clear();
        Dialogs::Scripted().Shown = &FMessages;
    }
    void cleanup() { Dialogs::Scripted().Shown = nullptr; }

    // Each way the suite's files are written, on a full disk.
    void filesStayWholeAndTheOperatorIsTold_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("told");
        QTest::newRow("file replaced") << 0 << QString();
        QTest::newRow("INI key written") << 1 << QString();
        QTest::newRow("registry value written") << 2 << QString();
        QTest::newRow("configuration saved at exit") << 3 << QStringLiteral("Impossible d'enregistrer la configuration dans le fichier");
        QTest::newRow("missing key written at start") << 4 << QStringLiteral("Impossible d'écrire le fichier de configuration");
    }
    void filesStayWholeAndTheOperatorIsTold()
    {
        QFETCH(int, action);
        QFETCH(QString, told);
        TFullDisk disk(InjectHalfThenFull);
        // a configured site: its server, account and registry values
        Write(disk.Local(IniName), Crlf({QStringLiteral("[General]"), QStringLiteral("debug=0"),
                                         QStringLiteral("BaseName=C:\\Tervane\\database\\ÉCOLE.gdb"),
                                         QStringLiteral("BaseServer=serveur-cantine"), QStringLiteral("UserName=client"),
                                         QStringLiteral("Password=secret")}));
        Write(disk.Path() + QStringLiteral("/user.reg"),
              Crlf({QStringLiteral("REGEDIT4"), QString(), QStringLiteral("[HKEY_CURRENT_USER\\software\\Tervane]"),
                    QStringLiteral("\"InstallPath\"=\"C:\\\\Tervane\""), QStringLiteral("\"VieScolaire\"=dword:00000001")}));
        std::unique_ptr<TTervaneIni> configuration;
        if (action == 3) {
            configuration = std::make_unique<TTervaneIni>(nullptr, QString());
            configuration->BaseServer = QStringLiteral("autre-serveur");
            configuration->InstallPath = QStringLiteral("C:\\Ailleurs");
        }
        const QMap<QString, QByteArray> before = disk.Files();
        disk.Fill();

        QString failure;
        switch (action) {
        case 0: {
            QString reason;
            QVERIFY(!LocalFiles::Replace(disk.Local(IniName), QByteArray(8000, 'y'), false, &reason));
            failure = reason;
            break;
        }
        case 1:
            try {
                TIniFile(IniName).WriteString(QStringLiteral("General"), QStringLiteral("Nouvelle"), QString(3000, u'z'));
            } catch (const EIniFileException& e) {
                failure = e.Message();
            }
            break;
        case 2:
            try {
                TRegistry registry;
                registry.SetRootKey(TRegistryRoot::CurrentUser);
                QVERIFY(registry.OpenKey(QStringLiteral("\\software\\Tervane"), false));
                registry.WriteString(QStringLiteral("InstallPath"), QString(3000, u'z'));
            } catch (const ERegistryException& e) {
                failure = e.Message();
            }
            break;
        case 3:
            configuration.reset();
            failure = FMessages.join(u'\n');
            break;
        case 4: {
            // the values read are applied all the same; the failure is kept for the creator
            const TTervaneIni configuration(nullptr, QString());
            QCOMPARE(configuration.BaseServer, QStringLiteral("serveur-cantine"));
            if (configuration.WriteFailure())
                failure = configuration.WriteFailure()->Message();
            break;
        }
        }
        QVERIFY2(!failure.isEmpty(), "the failure was not reported");
        if (!told.isEmpty())
            QVERIFY2(failure.contains(told), qPrintable(failure));
        // nothing half-written, no temporary file left beside them
        QCOMPARE(disk.Files(), before);
    }

private:
    QStringList FMessages;
};

TERVANE_TEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
