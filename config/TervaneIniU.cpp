/*
 * Loads the suite's configuration from the registry and an INI file into a TTervaneIni object, and
 * writes it back when the object is destroyed. One catalogue table drives both directions. Each
 * entry names a section, a key, a kind, a default (fixed or computed from values read earlier),
 * the member it fills through a member pointer, an optional special rule and a save position. The
 * constructor reads the registry first, then every catalogue key in order, so computed defaults
 * see the members already read. The destructor saves the registry and then the INI file,
 * swallowing every error.
 */
#include "config/TervaneIniU.h"

#include "common/FonctionsUtiles.h"
#include "config/TervaneDefaults.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

namespace {

// The current generation of the suite is told apart from the older one only by whether its install
// folder exists. The INI file name, the default folder and the registry key all follow this one
// test.
bool CurrentGeneration()
{
    return WindowsPaths::DirectoryExists(QStringLiteral("C:\\Tervane"));
}

// Decides how ApplyText converts a key's text. Boolean is true only for exactly "1", Integer goes
// through ParseConfigInteger, and String is taken as it is.
enum class TKind { Boolean, Integer, String };

// How a key's text reaches its property, when not by its kind alone.
enum class TRule { Plain, SQLDialect, DBConnect, DBCopy, SaveEtatsValue };

// Defaults known only when the key is read.
enum class TComputed { None, BaseName, SQLDialect, DBConnect, DBCopy, BackupFolder, ServerExePath };

using TProperty = std::variant<std::monostate, bool TTervaneIni::*, qint32 TTervaneIni::*, QString TTervaneIni::*>;

const QString InstallPathValue = QStringLiteral("InstallPath");
const QString VieScolaireValue = QStringLiteral("VieScolaire");

// Built on first use, so a reporter can be set before any configuration is read. While the
// reporter is empty, ShowMessage sends its text to qWarning instead.
TConfigurationReporter& Reporter()
{
    static TConfigurationReporter reporter;
    return reporter;
}

// The INI file read for the folder `path` (empty for none), the installation folder's
// unless `path` holds one.
QString IniFileFor(const QString& path, const QString& installPath)
{
    // A file in `path` wins only when it exists. Otherwise the installation folder's file name is
    // returned, even if that file does not exist either.
    const QString fileName = GetIniFileName();
    if (!path.isEmpty() && WindowsPaths::FileExists(JoinPath(path, fileName)))
        return JoinPath(path, fileName);
    return JoinPath(installPath, fileName);
}

void ShowMessage(const QString& text)
{
    if (Reporter())
        Reporter()(text);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace

// One row of the catalogue. Default is used only when Computed is None, and SaveOrder sets the
// key's position in the saved file. A Guarded key takes FailureValue when reading throws, or when
// its integer text fails to parse. An unguarded key lets other exceptions pass on and keeps its
// old value on a bad integer.
struct TCatalogueKey {
    QString Section;
    QString Key;
    TKind Kind;
    QString Default = {};
    TComputed Computed = TComputed::None;
    TProperty Property = {};
    int SaveOrder = 0; // 0: never saved
    TRule Rule = TRule::Plain;
    bool Guarded = false;
    qint32 FailureValue = 0; // of a guarded key, false being 0
};

namespace {

// Every key of the INI file, in reading order.
const std::vector<TCatalogueKey>& Catalogue()
{
    using T = TTervaneIni;
    using K = TKind;
    const QString general = QStringLiteral("General");
    const QString options = QStringLiteral("Options");
    const QString cartePuce = QStringLiteral("CartePuce");
    const QString scanning = QStringLiteral("Scanning");
    const QString no = QStringLiteral("0");

    // Order matters here. BaseName and BaseServer come before DBConnect, whose computed default
    // joins them. DBConnect can fill BaseServer before DBCopy derives its folder from it, and the
    // backup folder comes from BaseName. Save order differs from reading order in places, for
    // instance ServerExePath (30) is saved before EtabExporterBrevanti (31); SaveIni sorts the
    // keys for that.
    static const std::vector<TCatalogueKey> keys = {
        {.Section = general, .Key = "debug", .Kind = K::Boolean, .Default = no, .Property = &T::Debug, .SaveOrder = 1},
        {.Section = general, .Key = "BaseName", .Kind = K::String, .Computed = TComputed::BaseName, .Property = &T::BaseName, .SaveOrder = 2},
        {.Section = general, .Key = "SQLDialect", .Kind = K::String, .Computed = TComputed::SQLDialect, .Property = &T::SQLDialect, .SaveOrder = 3, .Rule = TRule::SQLDialect},
        {.Section = general, .Key = "BaseServer", .Kind = K::String, .Property = &T::BaseServer, .SaveOrder = 4},
        {.Section = general, .Key = "UserName", .Kind = K::String, .Default = TervaneDefaults::UserName(), .Property = &T::UserName, .SaveOrder = 5},
        {.Section = general, .Key = "Password", .Kind = K::String, .Default = TervaneDefaults::Password(), .Property = &T::Password, .SaveOrder = 6},
        {.Section = general, .Key = "DBAUserName", .Kind = K::String, .Default = TervaneDefaults::DBAUserName(), .Property = &T::DBAUserName, .SaveOrder = 7},
        {.Section = general, .Key = "DBAPassword", .Kind = K::String, .Default = TervaneDefaults::DBAPassword(), .Property = &T::DBAPassword, .SaveOrder = 8},
        {.Section = general, .Key = "DBConnect", .Kind = K::String, .Computed = TComputed::DBConnect, .Rule = TRule::DBConnect},
        {.Section = general, .Key = "DBCopy", .Kind = K::String, .Computed = TComputed::DBCopy, .Rule = TRule::DBCopy},
        {.Section = "Debug", .Key = "DebugScriptPath", .Kind = K::String, .Default = "D:\\sources.Tvane\\SCRIPTS", .Property = &T::DebugScriptPath, .SaveOrder = 9},
        {.Section = "Debug", .Key = "DebugEtatPath", .Kind = K::String, .Default = "D:\\sources.Tvane\\Etats", .Property = &T::DebugEtatPath, .SaveOrder = 10},
        {.Section = "Backup", .Key = "Disque dur", .Kind = K::String, .Computed = TComputed::BackupFolder, .Property = &T::BackupFolder, .SaveOrder = 11},
        {.Section = general, .Key = "SauvegardeSimple", .Kind = K::Boolean, .Default = no, .Property = &T::SauvegardeSimple, .SaveOrder = 12},
        {.Section = "ControleAcces", .Key = "WaitSecondesBadgeForceRefus", .Kind = K::Integer, .Default = "60", .Property = &T::WaitSecondesBadgeForceRefus, .SaveOrder = 13, .Guarded = true, .FailureValue = 0},
        {.Section = general, .Key = "ArrondiVraiRemisePrincipe", .Kind = K::Boolean, .Default = no, .Property = &T::ArrondiVraiRemisePrincipe, .SaveOrder = 14},
        {.Section = general, .Key = "ArrondiVrai", .Kind = K::Boolean, .Default = no, .Property = &T::ArrondiVrai, .SaveOrder = 15},
        {.Section = options, .Key = "ActiverVisu_EtatCourrier", .Kind = K::Boolean, .Default = no, .Property = &T::ActiverVisu_EtatCourrier, .SaveOrder = 16},
        {.Section = options, .Key = "affichePresencePrevue", .Kind = K::Boolean, .Default = no, .Property = &T::AffichePresencePrevue, .SaveOrder = 17},
        {.Section = options, .Key = "CheckMaxId", .Kind = K::Boolean, .Default = no, .Property = &T::CheckMaxId, .SaveOrder = 18},
        {.Section = options, .Key = "debugLog", .Kind = K::Boolean, .Default = no, .Property = &T::DebugLog, .SaveOrder = 19},
        {.Section = options, .Key = "NoShowImageAcces", .Kind = K::Boolean, .Default = no, .Property = &T::NoShowImageAcces, .SaveOrder = 20},
        {.Section = options, .Key = "ConsultationSeule", .Kind = K::Boolean, .Default = no, .Property = &T::ConsultationSeule, .SaveOrder = 21},
        {.Section = cartePuce, .Key = "BadgeCartePuce", .Kind = K::Boolean, .Default = no, .Property = &T::BadgeCartePuce, .SaveOrder = 22},
        {.Section = cartePuce, .Key = "BadgeCartePucePrioritaire", .Kind = K::Boolean, .Default = no, .Property = &T::BadgeCartePucePrioritaire, .SaveOrder = 23},
        {.Section = cartePuce, .Key = "BadgeCartePuceDelaiMemeBadge_ms", .Kind = K::Integer, .Default = "3000", .Property = &T::BadgeCartePuceDelaiMemeBadge_ms, .SaveOrder = 24, .Guarded = true, .FailureValue = 3000},
        {.Section = scanning, .Key = "Scanning_EssaiBadge", .Kind = K::Boolean, .Default = no, .Property = &T::Scanning_EssaiBadge, .SaveOrder = 25},
        {.Section = scanning, .Key = "MultiScanning", .Kind = K::Boolean, .Default = no, .Property = &T::MultiScanning},
        {.Section = "ExportPDA", .Key = "PDAOutFileName", .Kind = K::String, .Default = "\\Program Files\\TervanePocket\\TervanePocket.out", .Property = &T::PDAOutFileName, .SaveOrder = 26},
        {.Section = options, .Key = "ExportationFiches", .Kind = K::Boolean, .Default = no, .Property = &T::ExportationFiches, .SaveOrder = 27},
        {.Section = options, .Key = "ImportationFiches", .Kind = K::Boolean, .Default = no, .Property = &T::ImportationFiches, .SaveOrder = 28},
        {.Section = options, .Key = "FilenameExportFiches", .Kind = K::String, .Default = "a:\\ExportFiches.txt", .Property = &T::FilenameExportFiches, .SaveOrder = 29},
        {.Section = options, .Key = "ExportBrevanti", .Kind = K::Boolean, .Default = no, .Property = &T::ExportBrevanti},
        {.Section = options, .Key = "ImportBrevanti", .Kind = K::Boolean, .Default = no, .Property = &T::ImportBrevanti},
        {.Section = options, .Key = "EtabExporterBrevanti", .Kind = K::Integer, .Default = no, .Property = &T::EtabExporterBrevanti, .SaveOrder = 31, .Guarded = true, .FailureValue = 0},
        {.Section = general, .Key = "ServerExePath", .Kind = K::String, .Computed = TComputed::ServerExePath, .Property = &T::ServerExePath, .SaveOrder = 30},
        {.Section = options, .Key = "IDImprimantePassageRegularise", .Kind = K::Integer, .Default = no, .Property = &T::IDImprimantePassageRegularise, .Guarded = true, .FailureValue = 0},
        {.Section = options, .Key = "PassageReguleForfaitAdmission", .Kind = K::Boolean, .Default = no, .Property = &T::PassageReguleForfaitAdmission, .Guarded = true},
        {.Section = "Affichage", .Key = "BoutonsAccesRapide", .Kind = K::Boolean, .Default = no, .Property = &T::BoutonsAccesRapide, .Guarded = true},
        {.Section = "Etats", .Key = "SaveEtatsValue", .Kind = K::Boolean, .Property = &T::SaveEtatsValue, .SaveOrder = 32, .Rule = TRule::SaveEtatsValue, .Guarded = true},
    };
    return keys;
}

} // namespace

// Replaces any earlier reporter, and every later message goes to the new one.
void SetConfigurationReporter(TConfigurationReporter reporter)
{
    Reporter() = std::move(reporter);
}

// Finds the configuration without building TTervaneIni and without writing anything. The registry
// is opened read-only, a missing install path falls back to the default folder, and Found is true
// when either the INI file or the install folder exists.
TSuiteLocation LocateSuite(const QString& path)
{
    TSuiteLocation location;
    location.RegistryKey = GetRegistryKey();
    TRegistry registry(TRegistryAccess::Read);
    registry.SetRootKey(TRegistryRoot::CurrentUser);
    // Opening with false does not create the key, unlike ReadRegistry, so a workstation that was
    // never configured stays untouched.
    if (registry.OpenKey(location.RegistryKey, false)) {
        try {
            location.InstallPath = registry.ReadString(InstallPathValue);
        } catch (const ERegistryException&) {
            // the constructor tells it, and takes the default as here
        }
        registry.CloseKey();
    }
    // Recorded before the default fills the path, so callers can tell a path that came from the
    // registry from one that was assumed.
    location.InstallPathFromRegistry = !location.InstallPath.isEmpty();
    if (location.InstallPath.isEmpty())
        location.InstallPath = GetDefaultInstallPath();
    location.IniFileName = IniFileFor(path, location.InstallPath);
    location.Found = WindowsPaths::FileExists(location.IniFileName) || WindowsPaths::DirectoryExists(location.InstallPath);
    return location;
}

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

// Accepts optional leading spaces or tabs, then one sign, then decimal digits or hex digits after
// "$", "0x" or "x". Trailing blanks, a missing digit or any other character give nullopt. For
// example, " -$1F" gives -31, "x10" gives 16, and both "12 " and "-" give nothing.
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
    // The limit is one past the qint32 maximum so that -2147483648 can be parsed. Its positive
    // twin, 2147483648, passes this loop but is rejected by the final check.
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
        // Checked after every digit, so the value never goes past limit times 16 plus 15 and stays
        // well inside qint64.
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

// ReadRegistry must run first, because it sets InstallPath, and InstallPath picks the INI file
// when `path` holds none.
TTervaneIni::TTervaneIni(QObject* owner, const QString& path) : QObject(owner)
{
    ReadRegistry();
    FIniFileName = IniFileFor(path, InstallPath);

    TIniFile ini(FIniFileName);
    // a file that reads as empty would give every key its default, another database among them
    if (const std::optional<QString> failure = ini.ReadFailure())
        throw EIniFileException(ini.LocalFileName(), *failure, TIniOperation::Read);
    // Keys missing from the file are written one by one with their defaults as they are read,
    // except SaveEtatsValue. Only the first failed write is kept in FWriteFailure.
    for (const TCatalogueKey& key : Catalogue())
        ReadKey(ini, key);
}

// Errors are swallowed here because a destructor must not throw. Failures are still shown through
// the reporter inside SaveRegistry and SaveIni.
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

// Opens the key with creation allowed. A failure to open, or an exception outside the inner
// handlers, falls back to the default install path with a message. An unreadable InstallPath is
// reported and then defaulted. An unreadable VieScolaire becomes false and is written back without
// a word, so the value exists next time.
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
        // Covers an InstallPath that reads as empty without throwing; that case gives no message.
        if (InstallPath.isEmpty())
            InstallPath = GetDefaultInstallPath();
    } catch (const std::exception&) {
        InstallPath = GetDefaultInstallPath();
        ShowMessage(QStringLiteral("Impossible d'acceder au chemin d'installation défini dans la base de registre.  "
                                   "Le chemin sera le chemin par défaut %1")
                        .arg(InstallPath));
    }
}

// Unguarded keys survive a failed write of their default, but any other exception from reading is
// not caught here and reaches the constructor. Guarded keys turn any std::exception into their
// FailureValue.
void TTervaneIni::ReadKey(TIniFile& ini, const TCatalogueKey& key)
{
    if (!key.Guarded) {
        const QString fallback = ComputedDefault(key);
        try {
            ApplyText(key, ReadIniString(ini, key.Section, key.Key, fallback));
        } catch (const EIniFileException& error) {
            // the key is missing and its default could not be written: the default holds all
            // the same, and the keys the file does hold keep their values
            if (!FWriteFailure)
                FWriteFailure = error;
            ApplyText(key, fallback);
        }
        return;
    }
    try {
        // Any number other than 0 counts as true, so "2" or "$1" mean true. Text that is not a
        // number counts as false.
        if (key.Rule == TRule::SaveEtatsValue) {
            // read as a number, and a missing key is not written
            SaveEtatsValue = false;
            if (ini.ValueExists(key.Section, key.Key)) {
                const std::optional<qint32> number = ParseConfigInteger(ini.ReadString(key.Section, key.Key, QString()));
                SaveEtatsValue = number && *number != 0;
            }
            return;
        }
        // If this throws a std::exception, the guarded key takes FailureValue rather than its
        // default. For BadgeCartePuceDelaiMemeBadge_ms that is the same 3000, but for
        // WaitSecondesBadgeForceRefus it is 0 rather than 60.
        ApplyText(key, ReadIniString(ini, key.Section, key.Key, ComputedDefault(key)));
    } catch (const std::exception&) {
        ApplyFailure(key);
    }
}

// Computed defaults read members that earlier keys already filled, so they depend on catalogue
// order. ServerExePath looks in the machine-wide registry and falls back to a fixed folder.
QString TTervaneIni::ComputedDefault(const TCatalogueKey& key) const
{
    switch (key.Computed) {
    case TComputed::None:
        return key.Default;
    case TComputed::BaseName:
        return GetDefaultDatabaseFile();
    case TComputed::SQLDialect:
        // Returns the member's current value, so a missing SQLDialect key is written with whatever
        // SQLDialect holds at this point.
        return SQLDialect;
    case TComputed::DBConnect:
        return GetDBConnect();
    case TComputed::DBCopy:
        return GetDBCopy();
    case TComputed::BackupFolder:
        // Appends BackUp to BaseName's folder: a BaseName of "D:\db\data.gdb" has the folder
        // "D:\db\", which gives "D:\db\BackUp".
        return JoinPath(BaseFolder(), QStringLiteral("BackUp"));
    case TComputed::ServerExePath:
        return ReadRegistryString(TRegistryRoot::LocalMachine, QStringLiteral("SOFTWARE\\Borland\\InterBase\\CurrentVersion"),
                                  QStringLiteral("ServerDirectory"), QStringLiteral("C:\\Program Files\\Borland\\InterBase\\bin"));
    }
    return key.Default;
}

// Special rules come first and bypass Kind. The other keys write through the member pointer, and
// std::get throws bad_variant_access if the catalogue's Kind and Property disagree.
void TTervaneIni::ApplyText(const TCatalogueKey& key, const QString& text)
{
    switch (key.Rule) {
    case TRule::SQLDialect: {
        const QString dialect = text.trimmed();
        // Only dialect "1" or "3" survives, after trimming. Anything else, "2" included, leaves
        // SQLDialect empty, and it is saved back empty.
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
        // Only the exact text "1" is true; "true", "yes" or "01" all read as false.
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

// A guarded string key has no failure value and keeps whatever it held. Booleans take FailureValue
// != 0, which is false for every guarded boolean in the catalogue.
void TTervaneIni::ApplyFailure(const TCatalogueKey& key)
{
    if (const auto* flag = std::get_if<bool TTervaneIni::*>(&key.Property))
        this->**flag = key.FailureValue != 0;
    else if (const auto* number = std::get_if<qint32 TTervaneIni::*>(&key.Property))
        this->**number = key.FailureValue;
}

// Booleans are saved as "1" or "0", and integers in decimal even if they were read as hex, so
// "$10" is saved back as "16".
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

// Opens the key with creation allowed. A failure to write InstallPath is reported, while a failure
// to write VieScolaire stays silent, as it does when reading.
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

// Only keys with a SaveOrder are collected, sorted by it, and passed to one WriteStrings call.
// DBConnect, DBCopy, MultiScanning, ExportBrevanti, ImportBrevanti, IDImprimantePassageRegularise,
// PassageReguleForfaitAdmission and BoutonsAccesRapide are not written here.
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
    // The failure is reported rather than thrown, since this runs from the destructor.
    try {
        TIniFile(FIniFileName).WriteStrings(entries);
    } catch (const EIniFileException& error) {
        ShowMessage(QStringLiteral("Impossible d'enregistrer la configuration dans le fichier %1\n(Erreur : %2)").arg(error.FileName(), error.Reason()));
    }
}

// The member changes even when the registry write fails; the destructor writes it again through
// SaveRegistry.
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

// An explicit DBConnect wins. Otherwise server and file are joined as server:path, so BaseServer
// "srv" and BaseName "D:\db\data.gdb" give "srv:D:\db\data.gdb".
QString TTervaneIni::GetDBConnect() const
{
    if (!FDBConnect.isEmpty())
        return FDBConnect;
    if (!BaseServer.isEmpty())
        return BaseServer + u':' + BaseName;
    return BaseName;
}

// Fills BaseServer from the text only when none was read. "srv:D:\db\data.gdb" gives "srv", while
// "D:\db\data.gdb" has its colon at index 1 and leaves BaseServer empty.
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

// Without an explicit copy path, it joins BaseFileName to CopyFolder. With BaseServer "srv" and
// BaseName "D:\db\data.gdb" the result is a UNC path on srv ending in "\database\data.gdb".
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
    // lastIndexOf gives -1 for a missing separator, so the max picks whichever separator comes
    // later. "C:data.gdb" gives "C:", and a name with no separator gives empty text.
    const qsizetype at = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u':'));
    return at < 0 ? QString() : path.left(at + 1);
}

} // namespace

QString TTervaneIni::CopyFolder() const
{
    if (!FDBCopy.isEmpty())
        return FolderPart(FDBCopy);
    // Builds a UNC folder from the server name alone; BaseName's own folder is ignored in this
    // case.
    if (!BaseServer.isEmpty())
        return QStringLiteral("\\\\") + BaseServer + QStringLiteral("\\Tervane\\database");
    return FolderPart(BaseName);
}

QString TTervaneIni::BaseFileName() const
{
    // Everything after the last separator is kept. With no separator, at is -1 and the whole name
    // is returned.
    const qsizetype at = std::max(BaseName.lastIndexOf(u'\\'), BaseName.lastIndexOf(u':'));
    return BaseName.mid(at + 1);
}

QString TTervaneIni::BaseFolder() const
{
    return FolderPart(BaseName);
}
