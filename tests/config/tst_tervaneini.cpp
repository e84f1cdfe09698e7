/*
 * Checks how TTervaneIni reads, completes and saves the INI file and the registry values, each
 * case working on files set up in a fresh prefix. Each test builds a TSuite, which creates the
 * installation folder and collects every message the component shows. It then writes an INI text
 * (usually through IniOf) and sometimes a user.reg, constructs TTervaneIni, and compares its
 * fields. Last, it lets the object be destroyed and reads the saved bytes back with Line. The
 * tests rely on one order: construction reads the file and may write missing keys at once, and
 * destruction performs the save at exit.
 */
#include "testsupport/TestPrefix.h"
#include "testsupport/ConfigTestFiles.h"
#include "config/TervaneIniU.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/Dialogs.h"

#include <memory>

using namespace ConfigTestFiles;

namespace {

// Every key of the file, in reading order: section, key, kind (b, i, s), guarded.
struct TKeyRow {
    // Section name exactly as it appears between brackets; the tests pass it through
    // QString::fromLatin1, so it must stay ASCII.
    const char* Section;
    const char* Key;
    // 'b', 'i' or 's'; booleans picks the 'b' rows by this letter.
    char Kind;
    // Rows marked true are the keys that readOnlyFileWithOnlyGuardedKeysMissing leaves out of a
    // read-only file. That test still expects defaults and no message while the object lives.
    bool Guarded;
};
// Holds 21 'b' rows. booleans compares that count with the 21 fields it lists, so adding a boolean
// key here also needs its field added there.
const TKeyRow Keys[] = {
    {"General", "debug", 'b', false}, {"General", "BaseName", 's', false}, {"General", "SQLDialect", 's', false},
    {"General", "BaseServer", 's', false}, {"General", "UserName", 's', false}, {"General", "Password", 's', false},
    {"General", "DBAUserName", 's', false}, {"General", "DBAPassword", 's', false}, {"General", "DBConnect", 's', false},
    {"General", "DBCopy", 's', false}, {"Debug", "DebugScriptPath", 's', false}, {"Debug", "DebugEtatPath", 's', false},
    {"Backup", "Disque dur", 's', false}, {"General", "SauvegardeSimple", 'b', false},
    {"ControleAcces", "WaitSecondesBadgeForceRefus", 'i', true}, {"General", "ArrondiVraiRemisePrincipe", 'b', false},
    {"General", "ArrondiVrai", 'b', false}, {"Options", "ActiverVisu_EtatCourrier", 'b', false},
    {"Options", "affichePresencePrevue", 'b', false}, {"Options", "CheckMaxId", 'b', false}, {"Options", "debugLog", 'b', false},
    {"Options", "NoShowImageAcces", 'b', false}, {"Options", "ConsultationSeule", 'b', false},
    {"CartePuce", "BadgeCartePuce", 'b', false}, {"CartePuce", "BadgeCartePucePrioritaire", 'b', false},
    {"CartePuce", "BadgeCartePuceDelaiMemeBadge_ms", 'i', true}, {"Scanning", "Scanning_EssaiBadge", 'b', false},
    {"Scanning", "MultiScanning", 'b', false}, {"ExportPDA", "PDAOutFileName", 's', false},
    {"Options", "ExportationFiches", 'b', false}, {"Options", "ImportationFiches", 'b', false},
    {"Options", "FilenameExportFiches", 's', false}, {"Options", "ExportBrevanti", 'b', false},
    {"Options", "ImportBrevanti", 'b', false}, {"Options", "EtabExporterBrevanti", 'i', true},
    {"General", "ServerExePath", 's', false}, {"Options", "IDImprimantePassageRegularise", 'i', true},
    {"Options", "PassageReguleForfaitAdmission", 'b', true}, {"Affichage", "BoutonsAccesRapide", 'b', true},
    {"Etats", "SaveEtatsValue", 'b', true},
};

// An INI text with the given keys, grouped by section in order of first appearance.
QByteArray IniOf(const QList<std::pair<QString, QString>>& entries) // "Section/Key", value
{
    // Remembers the order in which sections first appear. The QMap alone would hand them back
    // sorted by name.
    QStringList sections;
    QMap<QString, QStringList> lines;
    for (const auto& [name, value] : entries) {
        // section(u'/', 0, 0) is the text before the first slash, and section(u'/', 1) is
        // everything after it. "Options/FilenameExportFiches" gives "Options" and
        // "FilenameExportFiches".
        const QString section = name.section(u'/', 0, 0);
        if (!sections.contains(section))
            sections.append(section);
        // A key given twice is written twice; nothing is merged or deduplicated.
        lines[section].append(name.section(u'/', 1) + u'=' + value);
    }
    QStringList all;
    // {General/debug, Etats/SaveEtatsValue, General/UserName} becomes [General], debug=…,
    // UserName=…, [Etats], SaveEtatsValue=…, with no blank lines between sections, unlike
    // FirstRunIni.
    for (const QString& section : sections)
        all << u'[' + section + u']' << lines[section];
    return Crlf(all);
}

// A Windows path; TSuite::Local maps it into the prefix before any file access.
const QString IniName = QStringLiteral("C:\\Tervane\\Tervane.ini");

// The exact text construction writes when no INI exists, with two empty lines between sections. It
// has no [Etats] section, because SaveEtatsValue is only added by the save at exit.
const QStringList FirstRunIni = {
    QStringLiteral("[General]"),
    QStringLiteral("debug=0"),
    QStringLiteral("BaseName=C:\\Tervane\\database\\data.gdb"),
    QStringLiteral("SQLDialect=3"),
    QStringLiteral("BaseServer="),
    QStringLiteral("UserName=client"),
    QStringLiteral("Password=vortem"),
    QStringLiteral("DBAUserName=SYSDBA"),
    QStringLiteral("DBAPassword=pelsonrix"),
    QStringLiteral("DBConnect=C:\\Tervane\\database\\data.gdb"),
    QStringLiteral("DBCopy=C:\\Tervane\\database\\data.gdb"),
    QStringLiteral("SauvegardeSimple=0"),
    QStringLiteral("ArrondiVraiRemisePrincipe=0"),
    QStringLiteral("ArrondiVrai=0"),
    QStringLiteral("ServerExePath=C:\\Program Files\\Borland\\InterBase\\bin"),
    QString(), QString(),
    QStringLiteral("[Debug]"),
    QStringLiteral("DebugScriptPath=D:\\sources.Tvane\\SCRIPTS"),
    QStringLiteral("DebugEtatPath=D:\\sources.Tvane\\Etats"),
    QString(), QString(),
    QStringLiteral("[Backup]"),
    QStringLiteral("Disque dur=C:\\Tervane\\database\\BackUp"),
    QString(), QString(),
    QStringLiteral("[ControleAcces]"),
    QStringLiteral("WaitSecondesBadgeForceRefus=60"),
    QString(), QString(),
    QStringLiteral("[Options]"),
    QStringLiteral("ActiverVisu_EtatCourrier=0"),
    QStringLiteral("affichePresencePrevue=0"),
    QStringLiteral("CheckMaxId=0"),
    QStringLiteral("debugLog=0"),
    QStringLiteral("NoShowImageAcces=0"),
    QStringLiteral("ConsultationSeule=0"),
    QStringLiteral("ExportationFiches=0"),
    QStringLiteral("ImportationFiches=0"),
    QStringLiteral("FilenameExportFiches=a:\\ExportFiches.txt"),
    QStringLiteral("ExportBrevanti=0"),
    QStringLiteral("ImportBrevanti=0"),
    QStringLiteral("EtabExporterBrevanti=0"),
    QStringLiteral("IDImprimantePassageRegularise=0"),
    QStringLiteral("PassageReguleForfaitAdmission=0"),
    QString(), QString(),
    QStringLiteral("[CartePuce]"),
    QStringLiteral("BadgeCartePuce=0"),
    QStringLiteral("BadgeCartePucePrioritaire=0"),
    QStringLiteral("BadgeCartePuceDelaiMemeBadge_ms=3000"),
    QString(), QString(),
    QStringLiteral("[Scanning]"),
    QStringLiteral("Scanning_EssaiBadge=0"),
    QStringLiteral("MultiScanning=0"),
    QString(), QString(),
    QStringLiteral("[ExportPDA]"),
    QStringLiteral("PDAOutFileName=\\Program Files\\TervanePocket\\TervanePocket.out"),
    QString(), QString(),
    QStringLiteral("[Affichage]"),
    QStringLiteral("BoutonsAccesRapide=0"),
};

/// A suite prefix with its installation folder, and the messages shown while it lives.
class TSuite {
public:
    // An empty folder name creates no installation folder at all, which installationFolderMissing
    // uses.
    explicit TSuite(const QString& installFolder = QStringLiteral("C:\\Tervane"))
    {
        // The component looks for this folder, so it must exist before TTervaneIni is constructed.
        if (!installFolder.isEmpty())
            QDir().mkpath(Local(installFolder));
        // Shown dialogs land in Messages instead of being displayed. The pointer is cleared in the
        // destructor, so a TTervaneIni must be destroyed before its TSuite, or its exit messages
        // would be lost.
        Dialogs::Scripted().Shown = &Messages;
    }
    ~TSuite() { Dialogs::Scripted().Shown = nullptr; }

    QString Local(const QString& windowsPath) const { return FPrefix.Local(windowsPath); }
    // Defaults to the main INI; folderArgument passes another path.
    QByteArray File(const QString& windowsPath = IniName) const { return Read(Local(windowsPath)); }
    void SetFile(const QByteArray& content, const QString& windowsPath = IniName) const { Write(Local(windowsPath), content); }
    // user.reg sits at the root of the prefix rather than under a mapped Windows path, so it is
    // not built with Local.
    QString UserReg() const { return FPrefix.Path() + QStringLiteral("/user.reg"); }
    void SetUserReg(const QStringList& lines) const { Write(UserReg(), Crlf(lines)); }

    // Public, so tests compare it directly, both while the object lives and after its save at
    // exit.
    QStringList Messages;

private:
    TTestPrefix FPrefix;
};

// Finds the first line in any section that starts with "key=" and returns the text after the sign.
// The match is case-sensitive, so Line(…, "UserName") does not find "username=gestion".
QString Line(const QByteArray& file, const QString& key)
{
    for (const QByteArray& line : file.split('\n')) {
        // trimmed drops the '\r' left by splitting CRLF text on '\n' and any surrounding blanks.
        // The line is decoded as Windows-1252 because that is how the saved file is encoded.
        const QString text = Win1252::Decode(line.trimmed());
        if (text.startsWith(key + u'='))
            return text.mid(key.size() + 1);
    }
    // A marker distinct from the empty string, so "key=" (empty value) and a missing key compare
    // differently; the data tables reuse it to mean "leave the key out".
    return QStringLiteral("<absent>");
}

// Expected when the InstallPath registry value exists but is not a string.
const QString MessageA = QStringLiteral(
    "Impossible de lire la valeur du chemin d'installation dans la base de registre\n"
    "La valeur par défaut est fixé à C:\\Tervane\n\n"
    "(Erreur : Type de donnée incorrect pour la valeur « InstallPath »)");

} // namespace

class TestTervaneIni : public QObject {
    Q_OBJECT
private slots:
    // Empty prefix: the full defaults are written at construction, and the save at exit only adds
    // what construction left out.
    void firstRun()
    {
        TSuite suite;
        // Held in a unique_ptr so it can be destroyed at a chosen point, which runs the save at
        // exit.
        auto ini = std::make_unique<TTervaneIni>(nullptr, QString());
        QCOMPARE(suite.File(), Crlf(FirstRunIni));
        // At construction only VieScolaire is written to the registry; InstallPath appears only
        // after the save at exit.
        QCOMPARE(Read(suite.UserReg()), Crlf({QStringLiteral("REGEDIT4"), QString(), QStringLiteral("[HKEY_CURRENT_USER\\software\\Tervane]"),
                                              QStringLiteral("\"VieScolaire\"=dword:00000000")}));
        QCOMPARE(ini->IniFileName(), IniName);
        QCOMPARE(ini->InstallPath, QStringLiteral("C:\\Tervane"));
        QCOMPARE(ini->SQLDialect, QStringLiteral("3"));
        // With no BaseServer, DBConnect and DBCopy both equal BaseName.
        QCOMPARE(ini->GetDBConnect(), ini->BaseName);
        QCOMPARE(ini->GetDBCopy(), ini->BaseName);
        QCOMPARE(ini->UserName, QStringLiteral("client"));
        QCOMPARE(ini->BackupFolder, QStringLiteral("C:\\Tervane\\database\\BackUp"));
        QCOMPARE(ini->WaitSecondesBadgeForceRefus, 60);
        QCOMPARE(ini->BadgeCartePuceDelaiMemeBadge_ms, 3000);
        QVERIFY(!ini->VieScolaire());
        QVERIFY(!ini->SaveEtatsValue);
        QVERIFY(suite.Messages.isEmpty());

        // Runs the save at exit, which appends [Etats] SaveEtatsValue=0 to the INI and InstallPath
        // to the registry.
        ini.reset();
        QCOMPARE(suite.File(), Crlf(FirstRunIni + QStringList{QString(), QString(), QStringLiteral("[Etats]"), QStringLiteral("SaveEtatsValue=0")}));
        QCOMPARE(Read(suite.UserReg()), Crlf({QStringLiteral("REGEDIT4"), QString(), QStringLiteral("[HKEY_CURRENT_USER\\software\\Tervane]"),
                                              QStringLiteral("\"VieScolaire\"=dword:00000000"), QStringLiteral("\"InstallPath\"=\"C:\\\\Tervane\"")}));

        // a second run finds everything and writes the same
        const QByteArray saved = suite.File();
        // A temporary, so it is read, completed and saved at exit within this statement; an
        // identical file shows nothing was missing or changed.
        TTervaneIni(nullptr, QString());
        QCOMPARE(suite.File(), saved);
        QVERIFY(suite.Messages.isEmpty());
    }

    // Only C:\Velmar exists, so the file name, the registry key and the default database folder
    // all follow that folder.
    void previousGeneration()
    {
        TSuite suite(QStringLiteral("C:\\Velmar"));
        suite.SetFile(IniOf({{QStringLiteral("General/BaseServer"), QStringLiteral("srv")}}), QStringLiteral("C:\\Velmar\\Velmar.ini"));
        {
            TTervaneIni ini(nullptr, QString());
            QCOMPARE(ini.IniFileName(), QStringLiteral("C:\\Velmar\\Velmar.ini"));
            QCOMPARE(ini.InstallPath, QStringLiteral("C:\\Velmar"));
            QCOMPARE(ini.BaseName, QStringLiteral("C:\\Velmar\\database\\data.gdb"));
            QCOMPARE(ini.CopyFolder(), QStringLiteral("\\\\srv\\Tervane\\database\\")); // the folder of DBCopy, now read
            QCOMPARE(ini.GetDBConnect(), QStringLiteral("srv:C:\\Velmar\\database\\data.gdb"));
        }
        QVERIFY(Read(suite.UserReg()).contains("[HKEY_CURRENT_USER\\software\\Velmar]\r\n"));
        QVERIFY(!Read(suite.UserReg()).contains("Tervane"));
        // No Tervane.ini is created while the installation folder is C:\Velmar.
        QVERIFY(!QFile::exists(suite.Local(IniName)));

        // the generation is looked at every time
        QVERIFY(QDir().mkpath(suite.Local(QStringLiteral("C:\\Tervane"))));
        // Once C:\Tervane exists, these free functions answer for it, so they must not cache the
        // folder found at construction.
        QCOMPARE(GetIniFileName(), QStringLiteral("Tervane.ini"));
        QCOMPARE(GetRegistryKey(), QStringLiteral("\\software\\Tervane"));
        QCOMPARE(GetDefaultDatabaseFolder(), QStringLiteral("C:\\Tervane\\database"));
    }

    void installPathFromTheRegistry_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("installPath");
        QTest::addColumn<QString>("message");
        // An empty string falls back silently; non-string types fall back with MessageA; another
        // folder is used with its trailing backslash as written.
        QTest::newRow("empty") << "\"InstallPath\"=\"\"" << "C:\\Tervane" << "";
        QTest::newRow("integer") << "\"InstallPath\"=dword:00000001" << "C:\\Tervane" << MessageA;
        QTest::newRow("binary") << "\"InstallPath\"=hex:43,3a" << "C:\\Tervane" << MessageA;
        QTest::newRow("other folder") << "\"InstallPath\"=\"D:\\\\Suite\\\\\"" << "D:\\Suite\\" << "";
    }

    void installPathFromTheRegistry()
    {
        QFETCH(QString, value);
        QFETCH(QString, installPath);
        QFETCH(QString, message);
        TSuite suite;
        // The "other folder" row only works if D:\Suite exists, so it is created for every row.
        QDir().mkpath(suite.Local(QStringLiteral("D:\\Suite")));
        suite.SetUserReg({QStringLiteral("REGEDIT4"), QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tervane]"), value});
        {
            TTervaneIni ini(nullptr, QString());
            QCOMPARE(ini.InstallPath, installPath);
            // A backslash is added only when missing: "D:\Suite\" gives "D:\Suite\Tervane.ini",
            // and "C:\Tervane" gives "C:\Tervane\Tervane.ini".
            QCOMPARE(ini.IniFileName(), installPath + (installPath.endsWith(u'\\') ? QString() : QStringLiteral("\\")) + QStringLiteral("Tervane.ini"));
            QCOMPARE(suite.Messages, message.isEmpty() ? QStringList() : QStringList{message});
        }
        QVERIFY(QFile::exists(suite.Local(installPath + QStringLiteral("\\Tervane.ini"))));
        // After the save at exit, the registry holds the path in use, backslashes doubled as
        // REGEDIT4 writes them. For the integer row this is "C:\\Tervane".
        QVERIFY(Read(suite.UserReg()).contains(Win1252::Encode(QStringLiteral("\"InstallPath\"=\"") + QString(installPath).replace(u'\\', QStringLiteral("\\\\")) + u'"')));
    }

    // user.reg cannot be written: the configured D:\Suite is not taken, and the default folder is
    // used with one message at construction.
    void registryOutOfReach()
    {
        TSuite suite;
        suite.SetUserReg({QStringLiteral("REGEDIT4"), QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tervane]"), QStringLiteral("\"InstallPath\"=\"D:\\\\Suite\"")});
        MakeReadOnly(suite.UserReg());
        {
            TTervaneIni ini(nullptr, QString());
            QCOMPARE(ini.InstallPath, QStringLiteral("C:\\Tervane"));
            QCOMPARE(ini.IniFileName(), IniName);
            QCOMPARE(suite.Messages, QStringList{QStringLiteral(
                "Impossible d'acceder au chemin d'installation défini dans la base de registre.  Le chemin sera le chemin par défaut C:\\Tervane")});
        }
        // The second message comes from the save at exit, failing to write InstallPath, and names
        // the user.reg file.
        QCOMPARE(suite.Messages.size(), 2);
        QVERIFY(suite.Messages[1].startsWith(QStringLiteral("Impossible d'écrire la valeur du chemin d'installation dans la base de registre\n(Erreur : ")));
        QVERIFY(suite.Messages[1].contains(suite.UserReg()));
        // The registry failure does not stop the INI save.
        QCOMPARE(Line(suite.File(), QStringLiteral("SaveEtatsValue")), QStringLiteral("0")); // the INI file is still saved
    }

    void installPathWriteFailsAtTheSave()
    {
        TSuite suite;
        auto ini = std::make_unique<TTervaneIni>(nullptr, QString());
        // Made read-only only after construction, so only the exit write fails, giving exactly one
        // message.
        MakeReadOnly(suite.UserReg());
        ini.reset();
        QCOMPARE(suite.Messages.size(), 1);
        QVERIFY(suite.Messages[0].startsWith(QStringLiteral("Impossible d'écrire la valeur du chemin d'installation dans la base de registre\n(Erreur : ")));
        QCOMPARE(Line(suite.File(), QStringLiteral("SaveEtatsValue")), QStringLiteral("0"));
    }

    void vieScolaire_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QByteArray>("storedAtOnce");
        // Only dword 1 reads true. A missing value or a string is replaced at construction by
        // dword 0.
        QTest::newRow("1") << "\"VieScolaire\"=dword:00000001" << true << QByteArray("\"VieScolaire\"=dword:00000001");
        QTest::newRow("missing") << "" << false << QByteArray("\"VieScolaire\"=dword:00000000");
        QTest::newRow("string") << "\"VieScolaire\"=\"1\"" << false << QByteArray("\"VieScolaire\"=dword:00000000");
    }

    void vieScolaire()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        QFETCH(QByteArray, storedAtOnce);
        TSuite suite;
        suite.SetUserReg({QStringLiteral("REGEDIT4"), QStringLiteral("[HKEY_CURRENT_USER\\software\\Tervane]"), value});
        TTervaneIni ini(nullptr, QString());
        QCOMPARE(ini.VieScolaire(), expected);
        QVERIFY(Read(suite.UserReg()).contains(storedAtOnce));
        // Writes the registry at once, while the object still lives.
        ini.SetVieScolaire(!expected);
        QVERIFY(Read(suite.UserReg()).contains(expected ? "\"VieScolaire\"=dword:00000000" : "\"VieScolaire\"=dword:00000001"));
        QVERIFY(suite.Messages.isEmpty());
    }

    void folderArgument_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("expected");
        // The folder argument is used only when a Tervane.ini already exists there; otherwise the
        // default file is used.
        QTest::newRow("file there") << "D:\\Autre" << true << "D:\\Autre\\Tervane.ini";
        QTest::newRow("file there, ending backslash") << "D:\\Autre\\" << true << "D:\\Autre\\Tervane.ini";
        QTest::newRow("no file there") << "D:\\Autre" << false << "C:\\Tervane\\Tervane.ini";
    }

    void folderArgument()
    {
        QFETCH(QString, path);
        QFETCH(bool, withFile);
        QFETCH(QString, expected);
        TSuite suite;
        QDir().mkpath(suite.Local(QStringLiteral("D:\\Autre")));
        if (withFile)
            suite.SetFile(IniOf({{QStringLiteral("General/UserName"), QStringLiteral("autre")}}), QStringLiteral("D:\\Autre\\Tervane.ini"));
        {
            TTervaneIni ini(nullptr, path);
            QCOMPARE(ini.IniFileName(), expected);
            // The argument changes only the INI file name, never InstallPath.
            QCOMPARE(ini.InstallPath, QStringLiteral("C:\\Tervane"));
            QCOMPARE(ini.UserName, withFile ? QStringLiteral("autre") : QStringLiteral("client"));
        }
        // The save at exit goes to the chosen file.
        QCOMPARE(Line(suite.File(expected), QStringLiteral("SaveEtatsValue")), QStringLiteral("0"));
        // The default file is created only when the argument was not taken.
        QCOMPARE(QFile::exists(suite.Local(IniName)), !withFile);
        QVERIFY(Read(suite.UserReg()).contains("\"InstallPath\"=\"C:\\\\Tervane\""));
    }

    void sqlDialect_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("nextStart");
        // Surrounding blanks are dropped, and "1" and "3" are kept. "2" and "1x" read as empty and
        // are saved empty; the next start reads that empty value as "3". An empty value becomes
        // "3" at once.
        QTest::newRow("blanks around 1") << " 1 " << "1" << "1";
        QTest::newRow("3") << "3" << "3" << "3";
        QTest::newRow("2") << "2" << "" << "3";
        QTest::newRow("1x") << "1x" << "" << "3";
        QTest::newRow("empty") << "" << "3" << "3";
    }

    void sqlDialect()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, nextStart);
        TSuite suite;
        suite.SetFile(IniOf({{QStringLiteral("General/SQLDialect"), text}}));
        {
            TTervaneIni ini(nullptr, QString());
            QCOMPARE(ini.SQLDialect, expected);
        }
        QCOMPARE(Line(suite.File(), QStringLiteral("SQLDialect")), expected);
        // Reads what the first object saved, to show how a saved value is taken on the next start.
        TTervaneIni next(nullptr, QString());
        QCOMPARE(next.SQLDialect, nextStart);
    }

    void dbConnect_data()
    {
        QTest::addColumn<QString>("baseServer");
        QTest::addColumn<QString>("dbConnect");
        QTest::addColumn<QString>("expectedServer");
        QTest::addColumn<QString>("expectedConnect");
        // With BaseServer empty, the text before a colon becomes the server unless the colon is at
        // index 0 or 1. "D:\…" is a drive and ":x" has no server, while "ab:x" gives "ab". A named
        // BaseServer is never replaced. A missing DBConnect is built as server:default BaseName.
        QTest::newRow("server named") << "" << "srv:D:\\base\\data.gdb" << "srv" << "srv:D:\\base\\data.gdb";
        QTest::newRow("drive letter") << "" << "D:\\base\\data.gdb" << "" << "D:\\base\\data.gdb";
        QTest::newRow("colon first") << "" << ":x" << "" << ":x";
        QTest::newRow("colon third") << "" << "ab:x" << "ab" << "ab:x";
        QTest::newRow("server on a POSIX path") << "" << "localhost:/srv/tervane/data.gdb" << "localhost" << "localhost:/srv/tervane/data.gdb";
        QTest::newRow("server already named") << "other" << "srv:D:\\x.gdb" << "other" << "srv:D:\\x.gdb";
        QTest::newRow("missing, server named") << "srv" << "<absent>" << "srv" << "srv:C:\\Tervane\\database\\data.gdb";
    }

    void dbConnect()
    {
        QFETCH(QString, baseServer);
        QFETCH(QString, dbConnect);
        QFETCH(QString, expectedServer);
        QFETCH(QString, expectedConnect);
        TSuite suite;
        // BaseServer is always written, even empty, so only DBConnect varies between present,
        // empty and missing.
        QList<std::pair<QString, QString>> entries = {{QStringLiteral("General/BaseServer"), baseServer}};
        if (dbConnect != QStringLiteral("<absent>"))
            entries.append({QStringLiteral("General/DBConnect"), dbConnect});
        suite.SetFile(IniOf(entries));
        {
            TTervaneIni ini(nullptr, QString());
            QCOMPARE(ini.BaseServer, expectedServer);
            QCOMPARE(ini.GetDBConnect(), expectedConnect);
        }
        QCOMPARE(Line(suite.File(), QStringLiteral("BaseServer")), expectedServer);
        QCOMPARE(Line(suite.File(), QStringLiteral("DBConnect")), expectedConnect);
    }

    void dbCopy_data()
    {
        QTest::addColumn<QString>("baseServer");
        QTest::addColumn<QString>("dbCopy");
        QTest::addColumn<QString>("expectedCopy");
        QTest::addColumn<QString>("expectedFolder");
        // A missing DBCopy with a server becomes a UNC path on that server. Without a server it
        // becomes BaseName. The empty row, also without a server, gives the same result as a
        // missing key.
        QTest::newRow("server") << "srv" << "<absent>" << "\\\\srv\\Tervane\\database\\data.gdb" << "\\\\srv\\Tervane\\database\\";
        QTest::newRow("local") << "" << "<absent>" << "D:\\base\\data.gdb" << "D:\\base\\";
        QTest::newRow("given") << "srv" << "E:\\copies\\x.gdb" << "E:\\copies\\x.gdb" << "E:\\copies\\";
        QTest::newRow("empty") << "" << "" << "D:\\base\\data.gdb" << "D:\\base\\";
    }

    void dbCopy()
    {
        QFETCH(QString, baseServer);
        QFETCH(QString, dbCopy);
        QFETCH(QString, expectedCopy);
        QFETCH(QString, expectedFolder);
        TSuite suite;
        QList<std::pair<QString, QString>> entries = {{QStringLiteral("General/BaseName"), QStringLiteral("D:\\base\\data.gdb")},
                                                       {QStringLiteral("General/BaseServer"), baseServer}};
        if (dbCopy != QStringLiteral("<absent>"))
            entries.append({QStringLiteral("General/DBCopy"), dbCopy});
        suite.SetFile(IniOf(entries));
        TTervaneIni ini(nullptr, QString());
        QCOMPARE(ini.GetDBCopy(), expectedCopy);
        QCOMPARE(ini.CopyFolder(), expectedFolder);
        // The name, folder and backup folder are all derived from BaseName D:\base\data.gdb; the
        // folder keeps its trailing backslash.
        QCOMPARE(ini.BaseFileName(), QStringLiteral("data.gdb"));
        QCOMPARE(ini.BaseFolder(), QStringLiteral("D:\\base\\"));
        QCOMPARE(ini.BackupFolder, QStringLiteral("D:\\base\\BackUp"));
        // Checked while the object is alive: a missing DBCopy is written at construction with the
        // derived value, and a given or empty one stays as written.
        QCOMPARE(Line(suite.File(), QStringLiteral("DBCopy")), dbCopy == QStringLiteral("<absent>") ? expectedCopy : dbCopy);
    }

    void integerKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("savedText");
        // An invalid WaitSecondesBadgeForceRefus reads 0 and is saved as 0, whereas an invalid
        // BadgeCartePuceDelaiMemeBadge_ms falls back to 3000. IDImprimantePassageRegularise reads
        // 0 but keeps "abc" in the file. Values outside 32 bits read 0.
        QTest::newRow("60s, saved over") << "ControleAcces/WaitSecondesBadgeForceRefus" << "60s" << 0 << "0";
        QTest::newRow("60s, fixed value") << "CartePuce/BadgeCartePuceDelaiMemeBadge_ms" << "60s" << 3000 << "3000";
        QTest::newRow("hexadecimal") << "CartePuce/BadgeCartePuceDelaiMemeBadge_ms" << "0x1F" << 31 << "31";
        QTest::newRow("dollar hexadecimal") << "ControleAcces/WaitSecondesBadgeForceRefus" << "$10" << 16 << "16";
        QTest::newRow("blanks and sign") << "ControleAcces/WaitSecondesBadgeForceRefus" << " -5" << -5 << "-5";
        QTest::newRow("beyond 32 bits") << "ControleAcces/WaitSecondesBadgeForceRefus" << "99999999999" << 0 << "0";
        QTest::newRow("not saved, kept as written") << "Options/IDImprimantePassageRegularise" << "abc" << 0 << "abc";
        QTest::newRow("not saved, number") << "Options/IDImprimantePassageRegularise" << "7" << 7 << "7";
        QTest::newRow("empty reads as the default") << "Options/EtabExporterBrevanti" << "" << 0 << "0";
    }

    void integerKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QFETCH(QString, savedText);
        TSuite suite;
        suite.SetFile(IniOf({{key, text}}));
        {
            TTervaneIni ini(nullptr, QString());
            const QString name = key.section(u'/', 1);
            // Picks the field by key name; any other key falls through to EtabExporterBrevanti,
            // which only the last row uses.
            const qint32 value = name == QStringLiteral("WaitSecondesBadgeForceRefus") ? ini.WaitSecondesBadgeForceRefus
                : name == QStringLiteral("BadgeCartePuceDelaiMemeBadge_ms")             ? ini.BadgeCartePuceDelaiMemeBadge_ms
                : name == QStringLiteral("IDImprimantePassageRegularise")               ? ini.IDImprimantePassageRegularise
                                                                                         : ini.EtabExporterBrevanti;
            QCOMPARE(value, expected);
        }
        // Read after the object is gone, so this is the text left by the save at exit.
        QCOMPARE(Line(suite.File(), key.section(u'/', 1)), savedText);
        QVERIFY(suite.Messages.isEmpty());
    }

    void parseConfigInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<int>("expected");
        // Leading whitespace is accepted, trailing is not. One optional sign precedes an optional
        // 0x, X or $ prefix, and the value must fit a signed 32-bit range. "-$10" is -16 and
        // "0x80000000" is refused.
        QTest::newRow("decimal") << "42" << true << 42;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Written as -2147483647 - 1 because 2147483648 does not fit an int before the minus
        // applies.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("one beyond") << "2147483648" << false << 0;
        QTest::newRow("hex largest") << "0x7FFFFFFF" << true << 2147483647;
        QTest::newRow("hex beyond") << "0x80000000" << false << 0;
        QTest::newRow("negative hex") << "-$10" << true << -16;
        QTest::newRow("x prefix") << "X1f" << true << 31;
        QTest::newRow("leading blanks") << "  \t12" << true << 12;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "+" << false << 0;
        QTest::newRow("prefix alone") << "0x" << false << 0;
        QTest::newRow("two signs") << "--1" << false << 0;
        QTest::newRow("exponent") << "1e3" << false << 0;
        QTest::newRow("hex digits without prefix") << "1F" << false << 0;
    }

    void parseConfigInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(int, expected);
        // A free function; nullopt means the text is not a number at all.
        const std::optional<qint32> number = ParseConfigInteger(text);
        QCOMPARE(number.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*number, expected);
    }

    void saveEtatsValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // Any nonzero integer, hexadecimal included, reads true; missing, empty, "0" and
        // non-numbers read false.
        QTest::newRow("missing") << "<absent>" << false;
        QTest::newRow("0x1F") << "0x1F" << true;
        QTest::newRow("-2") << "-2" << true;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("0") << "0" << false;
    }

    void saveEtatsValue()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        TSuite suite;
        QList<std::pair<QString, QString>> entries = {{QStringLiteral("General/debug"), QStringLiteral("0")}};
        if (text != QStringLiteral("<absent>"))
            entries.append({QStringLiteral("Etats/SaveEtatsValue"), text});
        suite.SetFile(IniOf(entries));
        {
            TTervaneIni ini(nullptr, QString());
            QCOMPARE(ini.SaveEtatsValue, expected);
            // While the object lives the key is left untouched: a missing key stays absent, and
            // "0x1F" stays "0x1F".
            QCOMPARE(Line(suite.File(), QStringLiteral("SaveEtatsValue")), text); // a missing key is not written
        }
        // The save at exit normalises the value, so "0x1F" becomes "1" and "yes" becomes "0".
        QCOMPARE(Line(suite.File(), QStringLiteral("SaveEtatsValue")), expected ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void booleans()
    {
        TSuite suite;
        QList<std::pair<QString, QString>> entries;
        // Sets every boolean row in Keys to "1", so each field must read true and be saved back as
        // "1".
        for (const TKeyRow& row : Keys)
            if (row.Kind == 'b')
                entries.append({QString::fromLatin1(row.Section) + u'/' + QString::fromLatin1(row.Key), QStringLiteral("1")});
        suite.SetFile(IniOf(entries));
        {
            TTervaneIni ini(nullptr, QString());
            const bool all[] = {ini.Debug, ini.SauvegardeSimple, ini.ArrondiVraiRemisePrincipe, ini.ArrondiVrai, ini.ActiverVisu_EtatCourrier,
                                ini.AffichePresencePrevue, ini.CheckMaxId, ini.DebugLog, ini.NoShowImageAcces, ini.ConsultationSeule,
                                ini.BadgeCartePuce, ini.BadgeCartePucePrioritaire, ini.Scanning_EssaiBadge, ini.MultiScanning,
                                ini.ExportationFiches, ini.ImportationFiches, ini.ExportBrevanti, ini.ImportBrevanti,
                                ini.PassageReguleForfaitAdmission, ini.BoutonsAccesRapide, ini.SaveEtatsValue};
            // Fails if a 'b' row is added to Keys without its field being listed above.
            QCOMPARE(int(std::size(all)), int(entries.size()));
            for (bool value : all)
                QVERIFY(value);
        }
        const QByteArray saved = suite.File();
        for (const auto& [name, value] : entries)
            QCOMPARE(Line(saved, name.section(u'/', 1)), QStringLiteral("1"));

        // only "1" is true
        suite.SetFile(IniOf({{QStringLiteral("General/debug"), QStringLiteral("true")}, {QStringLiteral("General/ArrondiVrai"), QStringLiteral(" 1")}}));
        TTervaneIni ini(nullptr, QString());
        QVERIFY(!ini.Debug);
        QVERIFY(ini.ArrondiVrai); // blanks around a value are not part of it
    }

    void emptyValues()
    {
        TSuite suite;
        // An empty UserName reads as the default "client" and is filled in only at exit. An empty
        // MultiScanning reads false and stays empty in the file.
        suite.SetFile(IniOf({{QStringLiteral("General/UserName"), QString()}, {QStringLiteral("Scanning/MultiScanning"), QString()}}));
        {
            TTervaneIni ini(nullptr, QString());
            QCOMPARE(ini.UserName, QStringLiteral("client"));
            QVERIFY(!ini.MultiScanning);
            QCOMPARE(Line(suite.File(), QStringLiteral("UserName")), QString());
        }
        QCOMPARE(Line(suite.File(), QStringLiteral("UserName")), QStringLiteral("client"));
        QCOMPARE(Line(suite.File(), QStringLiteral("MultiScanning")), QString());
    }

    void administratorsFileIsKept()
    {
        TSuite suite;
        // A file with comments, a key of another program, a lower-case "username", a Windows-1252
        // accented byte and a foreign section.
        const QStringList lines = {
            QStringLiteral("; Configuration commune de la suite"),
            QString(),
            QStringLiteral("[General]"),
            QStringLiteral("DBConnect=localhost:/srv/tervane/data.gdb"),
            QStringLiteral("username=gestion"),
            QStringLiteral("Password=s3cr\xE9t"),
            QStringLiteral("SQLDialect=1"),
            QStringLiteral("; réglage d'un autre programme"),
            QStringLiteral("AutreProgramme=oui"),
            QString(),
            QStringLiteral("[Réseau]"),
            QStringLiteral("Poste=12"),
            QStringLiteral("; fin"),
        };
        suite.SetFile(Crlf(lines));
        {
            TTervaneIni ini(nullptr, QString());
            QCOMPARE(ini.GetDBConnect(), QStringLiteral("localhost:/srv/tervane/data.gdb"));
            QCOMPARE(ini.BaseServer, QStringLiteral("localhost"));
            // The key is found although the file writes it as "username".
            QCOMPARE(ini.UserName, QStringLiteral("gestion"));
            QCOMPARE(ini.Password, QStringLiteral("s3cr\xE9t"));
            QCOMPARE(ini.SQLDialect, QStringLiteral("1"));
        }
        const QByteArray saved = suite.File();
        for (const QString& kept : {QStringLiteral("; Configuration commune de la suite"), QStringLiteral("DBConnect=localhost:/srv/tervane/data.gdb"),
                                    QStringLiteral("username=gestion"), QStringLiteral("Password=s3cr\xE9t"), QStringLiteral("; réglage d'un autre programme"),
                                    QStringLiteral("AutreProgramme=oui"), QStringLiteral("[Réseau]"), QStringLiteral("Poste=12"), QStringLiteral("; fin")})
            QVERIFY2(saved.contains(Win1252::Encode(kept) + "\r\n"), qPrintable(kept));
        // the order of the administrator's lines is kept, the suite's new keys come after
        QVERIFY(saved.indexOf("DBConnect=") < saved.indexOf("username=") && saved.indexOf("username=") < saved.indexOf("AutreProgramme="));
        // Missing keys such as debug are added after the existing ones in [General], and new
        // sections such as [Debug] come after the administrator's [Réseau].
        QVERIFY(saved.indexOf("AutreProgramme=") < saved.indexOf("debug=") && saved.indexOf("Poste=12") < saved.indexOf("[Debug]"));
        QVERIFY(suite.Messages.isEmpty());
    }

    // A key missing from a file that cannot be written back: what the file holds is applied
    // all the same, the missing keys take their defaults, and the failure is kept for the
    // creator to tell; the file is left as it was.
    void readOnlyFileWithAKeyMissing()
    {
        TSuite suite;
        const QByteArray content = IniOf({{QStringLiteral("General/debug"), QStringLiteral("1")},
                                          {QStringLiteral("General/DBConnect"), QStringLiteral("srv:/srv/tervane/data.gdb")},
                                          {QStringLiteral("General/UserName"), QStringLiteral("gestion")}});
        suite.SetFile(content);
        MakeReadOnly(suite.Local(IniName));
        {
            TTervaneIni ini(nullptr, QString());
            QVERIFY(ini.Debug);
            QCOMPARE(ini.GetDBConnect(), QStringLiteral("srv:/srv/tervane/data.gdb"));
            QCOMPARE(ini.BaseServer, QStringLiteral("srv"));
            QCOMPARE(ini.UserName, QStringLiteral("gestion"));
            // Password was not in the file, so it takes the same default the first run writes.
            QCOMPARE(ini.Password, QStringLiteral("vortem"));
            QCOMPARE(ini.BadgeCartePuceDelaiMemeBadge_ms, 3000);
            // Adding the missing keys failed. The failure is kept on the object with the file name
            // and a write operation, and is not shown.
            QVERIFY(ini.WriteFailure());
            QCOMPARE(ini.WriteFailure()->FileName(), suite.Local(IniName));
            QCOMPARE(ini.WriteFailure()->Operation(), TIniOperation::Write);
            QCOMPARE(suite.File(), content);
            QVERIFY(suite.Messages.isEmpty()); // the creator shows it
        }
        // the save at exit fails as well and says so
        QCOMPARE(suite.Messages.size(), 1);
        QVERIFY(suite.Messages[0].startsWith(QStringLiteral("Impossible d'enregistrer la configuration dans le fichier ")));
        QCOMPARE(suite.File(), content);
    }

    // A file that exists but cannot be read in full would read as empty, every key as its
    // default, the database among them: the component refuses it.
    void unreadableFile_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("a NUL byte") << false;
    }
    void unreadableFile()
    {
        QFETCH(bool, folderInItsPlace);
        TSuite suite;
        if (folderInItsPlace)
            QVERIFY(QDir().mkpath(suite.Local(IniName)));
        else
            suite.SetFile(IniOf({{QStringLiteral("General/UserName"), QStringLiteral("gestion")}}) + QByteArray(1, '\0')
                          + IniOf({{QStringLiteral("General/DBConnect"), QStringLiteral("srv:/srv/tervane/data.gdb")}}));
        const QByteArray content = suite.File();
        // Construction must throw EIniFileException for a read; QFAIL runs only if the constructor
        // returns normally.
        try {
            TTervaneIni ini(nullptr, QString());
            QFAIL("a configuration that cannot be read was taken");
        } catch (const EIniFileException& e) {
            QCOMPARE(e.Operation(), TIniOperation::Read);
            QVERIFY2(e.Message().startsWith(QStringLiteral("Impossible de lire le fichier de configuration %1 : ").arg(suite.Local(IniName))),
                     qPrintable(e.Message()));
        }
        // Refusing the file leaves the file, or the folder, exactly as it was.
        QCOMPARE(suite.File(), content);
        QVERIFY(suite.Messages.isEmpty());
    }

    void readOnlyFileWithOnlyGuardedKeysMissing()
    {
        TSuite suite;
        QList<std::pair<QString, QString>> entries;
        for (const TKeyRow& row : Keys)
            if (!row.Guarded)
                entries.append({QString::fromLatin1(row.Section) + u'/' + QString::fromLatin1(row.Key),
                                QString::fromLatin1(row.Key) == QLatin1String("Password") ? QStringLiteral("s3cret") : QString()});
        const QByteArray content = IniOf(entries);
        suite.SetFile(content);
        MakeReadOnly(suite.Local(IniName));
        {
            TTervaneIni ini(nullptr, QString());
            // The guarded keys are missing and read their defaults here: 0 for
            // WaitSecondesBadgeForceRefus, even though a first run writes 60.
            QCOMPARE(ini.WaitSecondesBadgeForceRefus, 0);
            QCOMPARE(ini.BadgeCartePuceDelaiMemeBadge_ms, 3000);
            QCOMPARE(ini.EtabExporterBrevanti, 0);
            QCOMPARE(ini.IDImprimantePassageRegularise, 0);
            QVERIFY(!ini.PassageReguleForfaitAdmission);
            QVERIFY(!ini.BoutonsAccesRapide);
            QCOMPARE(ini.Password, QStringLiteral("s3cret"));
            QVERIFY(suite.Messages.isEmpty());
        }
        // the save fails: shown with the file and the reason, and the program goes on
        QCOMPARE(suite.Messages.size(), 1);
        QVERIFY(suite.Messages[0].startsWith(QStringLiteral("Impossible d'enregistrer la configuration dans le fichier ") + suite.Local(IniName) + u'\n'));
        QVERIFY(suite.Messages[0].contains(QStringLiteral("(Erreur : ")));
        // The exit message names the file and the reason but not the password.
        QVERIFY(!suite.Messages[0].contains(QStringLiteral("s3cret")));
        QCOMPARE(suite.File(), content);
        // The registry write succeeds even though the INI save failed.
        QVERIFY(Read(suite.UserReg()).contains("\"InstallPath\"=\"C:\\\\Tervane\""));
    }

    void installationFolderMissing()
    {
        // No installation folder is created at all.
        TSuite suite{QString()};
        {
            // neither C:\Tervane nor C:\Velmar: no default can be written, each key takes it
            TTervaneIni ini(nullptr, QString());
            // Writing the default file fails, yet the object is built with the C:\Velmar defaults
            // and writes the Velmar registry key.
            QVERIFY(ini.WriteFailure());
            QCOMPARE(ini.BaseName, QStringLiteral("C:\\Velmar\\database\\data.gdb"));
            QVERIFY(Read(suite.UserReg()).contains("[HKEY_CURRENT_USER\\software\\Velmar]"));
        }
        // The component does not create the missing installation folder.
        QVERIFY(!QFileInfo::exists(suite.Local(QStringLiteral("C:\\Velmar"))));
    }

    void ownerDestroysAndSaves()
    {
        TSuite suite;
        auto owner = std::make_unique<QObject>();
        // Created with new because the QObject owner deletes it when the owner is destroyed.
        auto* ini = new TTervaneIni(owner.get(), QString());
        QCOMPARE(ini->parent(), owner.get());
        ini->Debug = true;
        ini->UserName = QStringLiteral("nouveau");
        // Destroying the owner destroys the configuration, whose save at exit writes the changed
        // fields; Debug true is saved as "1".
        owner.reset();
        QCOMPARE(Line(suite.File(), QStringLiteral("debug")), QStringLiteral("1"));
        QCOMPARE(Line(suite.File(), QStringLiteral("UserName")), QStringLiteral("nouveau"));
    }
};

// Expands into the test program's entry point for this class.
TERVANE_TEST_MAIN(TestTervaneIni)
#include "tst_tervaneini.moc"
