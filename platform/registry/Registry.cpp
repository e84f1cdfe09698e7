/*
 * Emulates a Windows registry over two text stores in the prefix folder: user.reg for the current
 * user and system.reg for the machine. TRegistry keeps only the root, the open key path and the
 * access. Each read loads the store afresh with TRegistryFile, and each change saves the whole
 * store back through LocalFiles::Replace. OpenKey must succeed before values are read or written,
 * and SetRootKey closes the open key. OpenKey reports failure through FLastError; value operations
 * throw ERegistryException.
 */
#include "platform/registry/Registry.h"

#include "platform/paths/LocalFiles.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/registry/RegistryFile.h"

namespace {

QString Quoted(const QString& name)
{
    return QStringLiteral("« %1 »").arg(name);
}

// The store as it is now; false with the reason when it exists but cannot be read.
bool Load(TRegistryRoot root, TRegistryFile* file, QString* error)
{
    // A missing store loads as an empty file, since Read leaves the buffer empty; only an
    // unreadable one is an error.
    const QString path = TRegistry::StoreFile(root);
    QByteArray bytes;
    QString reason;
    if (LocalFiles::Read(path, &bytes, &reason) == LocalFiles::TReadStatus::Failed) {
        *error = QStringLiteral("la base de registre %1 ne peut pas être lue (%2)").arg(path, reason);
        return false;
    }
    *file = TRegistryFile::Parse(bytes);
    return true;
}

bool Save(TRegistryRoot root, const TRegistryFile& file, QString* error)
{
    const QString path = TRegistry::StoreFile(root);
    QString reason;
    // createFolder is true, so the prefix folder is created on the first save.
    if (!LocalFiles::Replace(path, file.Serialize(), true, &reason)) {
        *error = QStringLiteral("la base de registre %1 ne peut pas être écrite (%2)").arg(path, reason);
        return false;
    }
    return true;
}

} // namespace

TRegistry::TRegistry(TRegistryAccess access) : FAccess(access) {}

QString TRegistry::StoreFile(TRegistryRoot root)
{
    return WindowsPaths::Prefix() + (root == TRegistryRoot::CurrentUser ? QStringLiteral("/user.reg") : QStringLiteral("/system.reg"));
}

QString TRegistry::RootName(TRegistryRoot root)
{
    return root == TRegistryRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
}

void TRegistry::SetRootKey(TRegistryRoot root)
{
    CloseKey();
    FRoot = root;
}

QString TRegistry::FullPath(const QString& path) const
{
    // An empty path names the root itself: "" gives HKEY_CURRENT_USER, and Software\App gives
    // HKEY_CURRENT_USER\Software\App.
    return path.isEmpty() ? RootName(FRoot) : RootName(FRoot) + u'\\' + path;
}

QString TRegistry::ResolvePath(const QString& key) const
{
    QString path = key;
    // A key with a leading backslash is absolute; otherwise, with a key open, it is taken relative
    // to that key.
    if (FOpen && !key.startsWith(u'\\') && !FCurrentPath.isEmpty())
        path = FCurrentPath + u'\\' + key;
    return path.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    FLastError.clear();
    const QString path = ResolvePath(key);
    const QString failure = QStringLiteral("Impossible d'ouvrir la clé %1 : ").arg(Quoted(FullPath(path)));
    const QString store = StoreFile(FRoot);
    QString reason;
    // With full access the store must be replaceable even to open an existing key, so a read-only
    // store is refused here and not at the first write.
    if (FAccess == TRegistryAccess::All && !LocalFiles::CanReplace(store, &reason)) {
        FLastError = failure + QStringLiteral("accès refusé à la base de registre %1 (%2)").arg(store, reason);
        return false;
    }
    TRegistryFile file;
    QString error;
    if (!Load(FRoot, &file, &error)) {
        FLastError = failure + error;
        return false;
    }
    // The empty path is the root, which always exists.
    if (!path.isEmpty() && !file.KeyExists(FullPath(path))) {
        if (!canCreate || FAccess != TRegistryAccess::All) {
            FLastError = failure + QStringLiteral("elle n'existe pas");
            return false;
        }
        // The new key is saved at once, so it exists in the store even if no value is ever written
        // to it.
        file.CreateKey(FullPath(path));
        if (!Save(FRoot, file, &error)) {
            FLastError = failure + error;
            return false;
        }
    }
    // The open key changes only on success; a failed open leaves the previous one open.
    FCurrentPath = path;
    FOpen = true;
    return true;
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString& key) const
{
    TRegistryFile file;
    QString error;
    const QString path = ResolvePath(key);
    // An unreadable store counts as no key; its reason is dropped.
    return Load(FRoot, &file, &error) && (path.isEmpty() || file.KeyExists(FullPath(path)));
}

void TRegistry::RequireOpenKey(const QString& name) const
{
    if (!FOpen)
        throw ERegistryException(QStringLiteral("Aucune clé de registre n'est ouverte pour la valeur %1.").arg(Quoted(name)));
}

bool TRegistry::ValueExists(const QString& name) const
{
    // Unlike the reads below, no open key gives false instead of an exception.
    if (!FOpen)
        return false;
    TRegistryFile file;
    QString error;
    return Load(FRoot, &file, &error) && file.Value(FullPath(FCurrentPath), name).Type != TRegistryFile::TValueType::Missing;
}

TRegistryFile::TValue TRegistry::ReadValue(const QString& name) const
{
    RequireOpenKey(name);
    TRegistryFile file;
    QString error;
    if (!Load(FRoot, &file, &error))
        throw ERegistryException(QStringLiteral("Impossible de lire la valeur %1 : ").arg(Quoted(name)) + error);
    return file.Value(FullPath(FCurrentPath), name);
}

QString TRegistry::ReadString(const QString& name) const
{
    const TRegistryFile::TValue value = ReadValue(name);
    // A missing value reads as an empty string, while ReadInteger throws for it.
    if (value.Type == TRegistryFile::TValueType::Missing)
        return QString();
    if (value.Type != TRegistryFile::TValueType::String)
        throw ERegistryException(QStringLiteral("Type de donnée incorrect pour la valeur %1").arg(Quoted(name)));
    return value.Text;
}

qint32 TRegistry::ReadInteger(const QString& name) const
{
    const TRegistryFile::TValue value = ReadValue(name);
    if (value.Type == TRegistryFile::TValueType::Missing)
        throw ERegistryException(QStringLiteral("Impossible de lire la valeur %1 : elle n'existe pas").arg(Quoted(name)));
    if (value.Type != TRegistryFile::TValueType::Integer)
        throw ERegistryException(QStringLiteral("Type de donnée incorrect pour la valeur %1").arg(Quoted(name)));
    return static_cast<qint32>(value.Number);
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    Write(name, &value, 0);
}

void TRegistry::WriteInteger(const QString& name, qint32 value)
{
    Write(name, nullptr, value);
}

void TRegistry::Write(const QString& name, const QString* text, qint32 number)
{
    RequireOpenKey(name);
    const QString failure = QStringLiteral("Impossible d'écrire la valeur %1 : ").arg(Quoted(name));
    // Access, text and store are all checked before anything changes, so a refused write leaves
    // the store as it was.
    if (FAccess != TRegistryAccess::All)
        throw ERegistryException(failure + QStringLiteral("la clé est ouverte en lecture seule"));
    if (text && !TRegistryFile::CanStore(*text))
        throw ERegistryException(failure + QStringLiteral("le texte tient sur plusieurs lignes ou a des caractères hors de Windows-1252"));
    TRegistryFile file;
    QString error;
    if (!Load(FRoot, &file, &error))
        throw ERegistryException(failure + error);
    // A null text selects the integer, stored as its unsigned 32-bit pattern: -1 becomes
    // 4294967295.
    if (text)
        file.SetString(FullPath(FCurrentPath), name, *text);
    else
        file.SetInteger(FullPath(FCurrentPath), name, static_cast<quint32>(number));
    // The whole store is rewritten; on failure the previous file stays, since Replace only renames
    // a complete temporary file.
    if (!Save(FRoot, file, &error))
        throw ERegistryException(failure + error);
}
