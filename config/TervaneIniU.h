#pragma once

#include "platform/ini/IniFile.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct TCatalogueKey;

/// Names of the installed generation of the suite: the current one when the folder
/// C:\Tervane exists, else the previous one (Velmar). Asked again at every call.
QString GetIniFileName();
QString GetDefaultInstallPath();
QString GetRegistryKey();
QString GetDefaultDatabaseFolder();
QString GetDefaultDatabaseFile();

/// Where the suite's configuration is, found by the rules of TTervaneIni without writing
/// anything, neither in the registry nor in a file, so that a start can tell first whether
/// there is a suite at all.
struct TSuiteLocation {
    /// The registry key of the installed generation (GetRegistryKey()).
    QString RegistryKey;
    /// Its value "InstallPath", else the default installation folder.
    QString InstallPath;
    bool InstallPathFromRegistry = false;
    /// The INI file that TTervaneIni would read.
    QString IniFileName;
    /// The INI file exists, or the folder that would hold it does (a first start writes the
    /// file there with its defaults).
    bool Found = false;
};
TSuiteLocation LocateSuite(const QString& path);

/// Where the configuration's messages to the operator go (registry troubles, a failed save):
/// the program shows them in the plain message box, a command-line tool prints them. The
/// configuration itself opens no window; without a reporter the messages go to the log.
using TConfigurationReporter = std::function<void(const QString& text)>;
void SetConfigurationReporter(TConfigurationReporter reporter);

/// The suite's shared configuration: the per-user registry key that names the installation
/// folder, and the INI file of that folder. Everything is read once, by the constructor,
/// which writes the default of every missing key into the file at once; destroying the
/// component writes the registry values and the saved keys back. The properties are the
/// public members (the catalogue in TervaneIniU.cpp says which key fills which).
///
/// Registry troubles are reported (SetConfigurationReporter) and never stop the reading. A
/// default that cannot be written into the INI file (a full disk, a read-only file) does not
/// stop it either: the key takes its default all the same, so that what the file holds is
/// applied, and WriteFailure() keeps the first failure for the creator to tell. An INI file
/// that exists but cannot be read in full stops the constructor with EIniFileException
/// (operation Read): its defaults would name another database than the site's. A component
/// that failed to construct saves nothing.
class TTervaneIni : public QObject {
    Q_OBJECT
public:
    /// `owner` destroys the component with itself. `path`: a folder whose INI file is used
    /// instead of the installation folder's, when that file exists; may be empty.
    TTervaneIni(QObject* owner, const QString& path);
    ~TTervaneIni() override;

    /// Full path of the INI file in use.
    const QString& IniFileName() const { return FIniFileName; }
    /// The first failure to write a missing key's default at construction (the guarded keys
    /// aside); nothing when every default was written.
    const std::optional<EIniFileException>& WriteFailure() const { return FWriteFailure; }

    bool VieScolaire() const { return FVieScolaire; }
    /// Sets the value and writes it to the registry at once; a failure is ignored.
    virtual void SetVieScolaire(bool value);

    /// The connection string: DBConnect, else server:BaseName, else BaseName.
    QString GetDBConnect() const;
    /// Stores DBConnect; when no server is named yet, a colon at the third character or later
    /// names one (a colon in second place follows a drive letter).
    void SetDBConnect(const QString& value);
    /// DBCopy, else the copy folder and the database's file name.
    QString GetDBCopy() const;
    /// Folder of DBCopy; else \\server\Tervane\database for a database on a server; else the
    /// database's own folder.
    QString CopyFolder() const;
    /// BaseName after its last backslash or colon.
    QString BaseFileName() const;
    /// BaseName up to and including its last backslash or colon; empty when it has none.
    QString BaseFolder() const;

    QString InstallPath;

    bool Debug = false;
    QString BaseName;
    QString SQLDialect = QStringLiteral("3"); ///< "1", "3" or empty
    QString BaseServer;
    QString UserName;
    QString Password;
    QString DBAUserName;
    QString DBAPassword;
    QString DebugScriptPath;
    QString DebugEtatPath;
    QString BackupFolder;
    bool SauvegardeSimple = false;
    qint32 WaitSecondesBadgeForceRefus = 0;
    bool ArrondiVraiRemisePrincipe = false;
    bool ArrondiVrai = false;
    bool ActiverVisu_EtatCourrier = false;
    bool AffichePresencePrevue = false;
    bool CheckMaxId = false;
    bool DebugLog = false;
    bool NoShowImageAcces = false;
    bool ConsultationSeule = false;
    bool BadgeCartePuce = false;
    bool BadgeCartePucePrioritaire = false;
    qint32 BadgeCartePuceDelaiMemeBadge_ms = 0;
    bool Scanning_EssaiBadge = false;
    bool MultiScanning = false;
    QString PDAOutFileName;
    bool ExportationFiches = false;
    bool ImportationFiches = false;
    QString FilenameExportFiches;
    bool ExportBrevanti = false;
    bool ImportBrevanti = false;
    qint32 EtabExporterBrevanti = 0;
    QString ServerExePath;
    qint32 IDImprimantePassageRegularise = 0;
    bool PassageReguleForfaitAdmission = false;
    bool BoutonsAccesRapide = false;
    bool SaveEtatsValue = false;

private:
    void ReadRegistry();
    void ReadKey(TIniFile& ini, const TCatalogueKey& key);
    void ApplyText(const TCatalogueKey& key, const QString& text);
    void ApplyFailure(const TCatalogueKey& key);
    QString ComputedDefault(const TCatalogueKey& key) const;
    QString SavedText(const TCatalogueKey& key) const;
    void SaveRegistry();
    void SaveIni();

    QString FIniFileName;
    std::optional<EIniFileException> FWriteFailure;
    bool FVieScolaire = false;
    QString FDBConnect;
    QString FDBCopy;
};

/// A text read from the configuration as a 32-bit signed integer: leading blanks, an optional
/// sign, then decimal digits or hexadecimal ones after $, 0x, 0X, x or X. Nothing for any
/// other text, an empty one or a value outside the range.
std::optional<qint32> ParseConfigInteger(const QString& text);
