#include "config/TervaneIniU.h"

#include "common/FonctionsUtiles.h"
#include "config/TervaneDefaults.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/Dialogs.h"

#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

namespace {

bool CurrentGeneration()
{
    return WindowsPaths::DirectoryExists(QStringLiteral("C:\\Tervane"));
}

enum class TKind { Boolean, Integer, String };

// How a key's text reaches its property, when not by its kind alone.
enum class TRule { Plain, SQLDialect, DBConnect, DBCopy, SaveEtatsValue };

// Defaults known only when the key is read.
enum class TComputed { None, BaseName, SQLDialect, DBConnect, DBCopy, BackupFolder, ServerExePath };

using TProperty = std::variant<std::monostate, bool TTervaneIni::*, qint32 TTervaneIni::*, QString TTervaneIni::*>;

const QString InstallPathValue = QStringLiteral("InstallPath");
const QString VieScolaireValue = QStringLiteral("VieScolaire");

void ShowMessage(const QString& text)
{
    Dialogs::Information(nullptr, text);
}

} // namespace

struct TCatalogueKey {
    QString Section;
    QString Key;
    TKind Kind;
    QString Default;
    TComputed Computed;
    TProperty Property;
    int SaveOrder; // 0: never saved
    TRule Rule;
    bool Guarded;
    qint32 FailureValue; // of a guarded key, false being 0
};

namespace {

// Every key of the INI file, in reading order.
const std::vector<TCatalogueKey>& Catalogue()
{
    using T = TTervaneIni;
    const QString general = QStringLiteral("General");
    const QString options = QStringLiteral("Options");
    const QString cartePuce = QStringLiteral("CartePuce");
    const QString scanning = QStringLiteral("Scanning");
    const auto boolean = [](QString section, const char* key, bool T::*property, int save) {
        return TCatalogueKey{section, QString::fromLatin1(key), TKind::Boolean, QStringLiteral("0"), TComputed::None, property, save, TRule::Plain, false, 0};
    };
    const auto text = [](QString section, const char* key, QString T::*property, int save, QString fixed, TComputed computed = TComputed::None) {
        return TCatalogueKey{section, QString::fromLatin1(key), TKind::String, fixed, computed, property, save, TRule::Plain, false, 0};
    };
    const auto guardedInteger = [](QString section, const char* key, qint32 T::*property, int save, qint32 fixed, qint32 failure) {
        return TCatalogueKey{section, QString::fromLatin1(key), TKind::Integer, QString::number(fixed), TComputed::None, property, save, TRule::Plain, true, failure};
    };
    const auto guardedBoolean = [](QString section, const char* key, bool T::*property, int save) {
        return TCatalogueKey{section, QString::fromLatin1(key), TKind::Boolean, QStringLiteral("0"), TComputed::None, property, save, TRule::Plain, true, 0};
    };

    static const std::vector<TCatalogueKey> keys = {
        boolean(general, "debug", &T::Debug, 1),
        text(general, "BaseName", &T::BaseName, 2, QString(), TComputed::BaseName),
        {general, QStringLiteral("SQLDialect"), TKind::String, QString(), TComputed::SQLDialect, &T::SQLDialect, 3, TRule::SQLDialect, false, 0},
        text(general, "BaseServer", &T::BaseServer, 4, QString()),
        text(general, "UserName", &T::UserName, 5, TervaneDefaults::UserName()),
        text(general, "Password", &T::Password, 6, TervaneDefaults::Password()),
        text(general, "DBAUserName", &T::DBAUserName, 7, TervaneDefaults::DBAUserName()),
        text(general, "DBAPassword", &T::DBAPassword, 8, TervaneDefaults::DBAPassword()),
        {general, QStringLiteral("DBConnect"), TKind::String, QString(), TComputed::DBConnect, {}, 0, TRule::DBConnect, false, 0},
        {general, QStringLiteral("DBCopy"), TKind::String, QString(), TComputed::DBCopy, {}, 0, TRule::DBCopy, false, 0},
        text(QStringLiteral("Debug"), "DebugScriptPath", &T::DebugScriptPath, 9, QStringLiteral("D:\\sources.Tvane\\SCRIPTS")),
        text(QStringLiteral("Debug"), "DebugEtatPath", &T::DebugEtatPath, 10, QStringLiteral("D:\\sources.Tvane\\Etats")),
        text(QStringLiteral("Backup"), "Disque dur", &T::BackupFolder, 11, QString(), TComputed::BackupFolder),
        boolean(general, "SauvegardeSimple", &T::SauvegardeSimple, 12),
        guardedInteger(QStringLiteral("ControleAcces"), "WaitSecondesBadgeForceRefus", &T::WaitSecondesBadgeForceRefus, 13, 60, 0),
        boolean(general, "ArrondiVraiRemisePrincipe", &T::ArrondiVraiRemisePrincipe, 14),
        boolean(general, "ArrondiVrai", &T::ArrondiVrai, 15),
        boolean(options, "ActiverVisu_EtatCourrier", &T::ActiverVisu_EtatCourrier, 16),
        boolean(options, "affichePresencePrevue", &T::AffichePresencePrevue, 17),
        boolean(options, "CheckMaxId", &T::CheckMaxId, 18),
        boolean(options, "debugLog", &T::DebugLog, 19),
        boolean(options, "NoShowImageAcces", &T::NoShowImageAcces, 20),
        boolean(options, "ConsultationSeule", &T::ConsultationSeule, 21),
        boolean(cartePuce, "BadgeCartePuce", &T::BadgeCartePuce, 22),
        boolean(cartePuce, "BadgeCartePucePrioritaire", &T::BadgeCartePucePrioritaire, 23),
        guardedInteger(cartePuce, "BadgeCartePuceDelaiMemeBadge_ms", &T::BadgeCartePuceDelaiMemeBadge_ms, 24, 3000, 3000),
        boolean(scanning, "Scanning_EssaiBadge", &T::Scanning_EssaiBadge, 25),
        boolean(scanning, "MultiScanning", &T::MultiScanning, 0),
        text(QStringLiteral("ExportPDA"), "PDAOutFileName", &T::PDAOutFileName, 26, QStringLiteral("\\Program Files\\TervanePocket\\TervanePocket.out")),
        boolean(options, "ExportationFiches", &T::ExportationFiches, 27),
        boolean(options, "ImportationFiches", &T::ImportationFiches, 28),
        text(options, "FilenameExportFiches", &T::FilenameExportFiches, 29, QStringLiteral("a:\\ExportFiches.txt")),
        boolean(options, "ExportBrevanti", &T::ExportBrevanti, 0),
        boolean(options, "ImportBrevanti", &T::ImportBrevanti, 0),
        guardedInteger(options, "EtabExporterBrevanti", &T::EtabExporterBrevanti, 31, 0, 0),
        text(general, "ServerExePath", &T::ServerExePath, 30, QString(), TComputed::ServerExePath),
        guardedInteger(options, "IDImprimantePassageRegularise", &T::IDImprimantePassageRegularise, 0, 0, 0),
        guardedBoolean(options, "PassageReguleForfaitAdmission", &T::PassageReguleForfaitAdmission, 0),
        guardedBoolean(QStringLiteral("Affichage"), "BoutonsAccesRapide", &T::BoutonsAccesRapide, 0),
        {QStringLiteral("Etats"), QStringLiteral("SaveEtatsValue"), TKind::Boolean, QString(), TComputed::None, &T::SaveEtatsValue, 32, TRule::SaveEtatsValue, true, 0},
    };
    return keys;
}

} // namespace

QString GetIniFileName()
{
    return CurrentGeneration() ? QStringLiteral("Tervane.ini") : QStringLiteral("Velmar.ini");
}

QString GetDefaultInstallPath()
{
    return CurrentGeneration() ? QStringLiteral("C:\\Tervane") : QStringLiteral("C:\\Velmar");
}

QString GetRegistryKey()
{
    return CurrentGeneration() ? QStringLiteral("\\software\\Tervane") : QStringLiteral("\\software\\Velmar");
}

QString GetDefaultDatabaseFolder()
{
    return GetDefaultInstallPath() + QStringLiteral("\\database");
}

QString GetDefaultDatabaseFile()
{
    return GetDefaultDatabaseFolder() + QStringLiteral("\\data.gdb");
}

std::optional<qint32> ParseConfigInteger(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }
    if (i == n)
        return std::nullopt;
    const qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

TTervaneIni::TTervaneIni(QObject* owner, const QString& path) : QObject(owner)
{
    ReadRegistry();

    const QString fileName = GetIniFileName();
    if (!path.isEmpty() && WindowsPaths::FileExists(JoinPath(path, fileName)))
        FIniFileName = JoinPath(path, fileName);
    else
        FIniFileName = JoinPath(InstallPath, fileName);

    TIniFile ini(FIniFileName);
    for (const TCatalogueKey& key : Catalogue())
        ReadKey(ini, key);
}

TTervaneIni::~TTervaneIni()
{
    try {
        SaveRegistry();
    } catch (...) {
    }
    try {
        SaveIni();
    } catch (...) {
    }
}

void TTervaneIni::ReadRegistry()
{
    try {
        TRegistry registry(TRegistryAccess::All);
        registry.SetRootKey(TRegistryRoot::CurrentUser);
        if (!registry.OpenKey(GetRegistryKey(), true))
            throw ERegistryException(registry.LastError());
        try {
            InstallPath = registry.ReadString(InstallPathValue);
        } catch (const ERegistryException& error) {
            InstallPath.clear();
            ShowMessage(QStringLiteral("Impossible de lire la valeur du chemin d'installation dans la base de registre\n"
                                       "La valeur par défaut est fixé à %1\n\n(Erreur : %2)")
                            .arg(GetDefaultInstallPath(), error.Message()));
        }
        try {
            FVieScolaire = registry.ReadBool(VieScolaireValue);
        } catch (const std::exception&) {
            FVieScolaire = false;
            try {
                registry.WriteBool(VieScolaireValue, false);
            } catch (const std::exception&) {
            }
        }
        registry.CloseKey();
        if (InstallPath.isEmpty())
            InstallPath = GetDefaultInstallPath();
    } catch (const std::exception&) {
        InstallPath = GetDefaultInstallPath();
        ShowMessage(QStringLiteral("Impossible d'acceder au chemin d'installation défini dans la base de registre.  "
                                   "Le chemin sera le chemin par défaut %1")
                        .arg(InstallPath));
    }
}

void TTervaneIni::ReadKey(TIniFile& ini, const TCatalogueKey& key)
{
    if (!key.Guarded) {
        ApplyText(key, ReadIniString(ini, key.Section, key.Key, ComputedDefault(key)));
        return;
    }
    try {
        if (key.Rule == TRule::SaveEtatsValue) {
            // read as a number, and a missing key is not written
            SaveEtatsValue = false;
            if (ini.ValueExists(key.Section, key.Key)) {
                const std::optional<qint32> number = ParseConfigInteger(ini.ReadString(key.Section, key.Key, QString()));
                SaveEtatsValue = number && *number != 0;
            }
            return;
        }
        ApplyText(key, ReadIniString(ini, key.Section, key.Key, ComputedDefault(key)));
    } catch (const std::exception&) {
        ApplyFailure(key);
    }
}

QString TTervaneIni::ComputedDefault(const TCatalogueKey& key) const
{
    switch (key.Computed) {
    case TComputed::None:
        return key.Default;
    case TComputed::BaseName:
        return GetDefaultDatabaseFile();
    case TComputed::SQLDialect:
        return SQLDialect;
    case TComputed::DBConnect:
        return GetDBConnect();
    case TComputed::DBCopy:
        return GetDBCopy();
    case TComputed::BackupFolder:
        return JoinPath(BaseFolder(), QStringLiteral("BackUp"));
    case TComputed::ServerExePath:
        return ReadRegistryString(TRegistryRoot::LocalMachine, QStringLiteral("SOFTWARE\\Borland\\InterBase\\CurrentVersion"),
                                  QStringLiteral("ServerDirectory"), QStringLiteral("C:\\Program Files\\Borland\\InterBase\\bin"));
    }
    return key.Default;
}

void TTervaneIni::ApplyText(const TCatalogueKey& key, const QString& text)
{
    switch (key.Rule) {
    case TRule::SQLDialect: {
        const QString dialect = text.trimmed();
        SQLDialect = (dialect == QStringLiteral("1") || dialect == QStringLiteral("3")) ? dialect : QString();
        return;
    }
    case TRule::DBConnect:
        SetDBConnect(text);
        return;
    case TRule::DBCopy:
        FDBCopy = text;
        return;
    case TRule::Plain:
    case TRule::SaveEtatsValue:
        break;
    }
    switch (key.Kind) {
    case TKind::Boolean:
        this->*std::get<bool TTervaneIni::*>(key.Property) = text == QStringLiteral("1");
        break;
    case TKind::Integer:
        if (const std::optional<qint32> number = ParseConfigInteger(text))
            this->*std::get<qint32 TTervaneIni::*>(key.Property) = *number;
        else if (key.Guarded)
            ApplyFailure(key);
        break;
    case TKind::String:
        this->*std::get<QString TTervaneIni::*>(key.Property) = text;
        break;
    }
}

void TTervaneIni::ApplyFailure(const TCatalogueKey& key)
{
    if (const auto* flag = std::get_if<bool TTervaneIni::*>(&key.Property))
        this->**flag = key.FailureValue != 0;
    else if (const auto* number = std::get_if<qint32 TTervaneIni::*>(&key.Property))
        this->**number = key.FailureValue;
}

QString TTervaneIni::SavedText(const TCatalogueKey& key) const
{
    if (const auto* flag = std::get_if<bool TTervaneIni::*>(&key.Property))
        return this->**flag ? QStringLiteral("1") : QStringLiteral("0");
    if (const auto* number = std::get_if<qint32 TTervaneIni::*>(&key.Property))
        return QString::number(this->**number);
    if (const auto* string = std::get_if<QString TTervaneIni::*>(&key.Property))
        return this->**string;
    return QString();
}

void TTervaneIni::SaveRegistry()
{
    const QString failure = QStringLiteral("Impossible d'écrire la valeur du chemin d'installation dans la base de registre\n(Erreur : %1)");
    TRegistry registry(TRegistryAccess::All);
    registry.SetRootKey(TRegistryRoot::CurrentUser);
    if (!registry.OpenKey(GetRegistryKey(), true)) {
        ShowMessage(failure.arg(registry.LastError()));
        return;
    }
    try {
        registry.WriteString(InstallPathValue, InstallPath);
    } catch (const ERegistryException& error) {
        ShowMessage(failure.arg(error.Message()));
    }
    try {
        registry.WriteBool(VieScolaireValue, FVieScolaire);
    } catch (const std::exception&) {
    }
    registry.CloseKey();
}

void TTervaneIni::SaveIni()
{
    std::vector<const TCatalogueKey*> saved;
    for (const TCatalogueKey& key : Catalogue())
        if (key.SaveOrder > 0)
            saved.push_back(&key);
    std::sort(saved.begin(), saved.end(), [](const TCatalogueKey* a, const TCatalogueKey* b) { return a->SaveOrder < b->SaveOrder; });
    QList<TIniEntry> entries;
    for (const TCatalogueKey* key : saved)
        entries.append(TIniEntry{key->Section, key->Key, SavedText(*key)});
    try {
        TIniFile(FIniFileName).WriteStrings(entries);
    } catch (const EIniFileException& error) {
        ShowMessage(QStringLiteral("Impossible d'enregistrer la configuration dans le fichier %1\n(Erreur : %2)").arg(error.FileName(), error.Reason()));
    }
}

void TTervaneIni::SetVieScolaire(bool value)
{
    FVieScolaire = value;
    try {
        TRegistry registry(TRegistryAccess::All);
        registry.SetRootKey(TRegistryRoot::CurrentUser);
        if (registry.OpenKey(GetRegistryKey(), true))
            registry.WriteBool(VieScolaireValue, value);
        registry.CloseKey();
    } catch (const std::exception&) {
    }
}

QString TTervaneIni::GetDBConnect() const
{
    if (!FDBConnect.isEmpty())
        return FDBConnect;
    if (!BaseServer.isEmpty())
        return BaseServer + u':' + BaseName;
    return BaseName;
}

void TTervaneIni::SetDBConnect(const QString& value)
{
    FDBConnect = value;
    if (BaseServer.isEmpty()) {
        // a colon in second place follows a drive letter
        const qsizetype colon = value.indexOf(u':');
        if (colon >= 2)
            BaseServer = value.left(colon);
    }
}

QString TTervaneIni::GetDBCopy() const
{
    if (!FDBCopy.isEmpty())
        return FDBCopy;
    return JoinPath(CopyFolder(), BaseFileName());
}

namespace {

// Up to and including the last backslash or colon.
QString FolderPart(const QString& path)
{
    const qsizetype at = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u':'));
    return at < 0 ? QString() : path.left(at + 1);
}

} // namespace

QString TTervaneIni::CopyFolder() const
{
    if (!FDBCopy.isEmpty())
        return FolderPart(FDBCopy);
    if (!BaseServer.isEmpty())
        return QStringLiteral("\\\\") + BaseServer + QStringLiteral("\\Tervane\\database");
    return FolderPart(BaseName);
}

QString TTervaneIni::BaseFileName() const
{
    const qsizetype at = std::max(BaseName.lastIndexOf(u'\\'), BaseName.lastIndexOf(u':'));
    return BaseName.mid(at + 1);
}

QString TTervaneIni::BaseFolder() const
{
    return FolderPart(BaseName);
}
