#pragma once

#include "platform/registry/RegistryFile.h"
#include "platform/errors/Exception.h"

#include <QString>

/// A registry failure, with a French text for the user (shown by the default handler like
/// every other error).
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

enum class TRegistryRoot { CurrentUser, LocalMachine };

/// Full access means the key may be written as well; a read-only store refuses it.
enum class TRegistryAccess { Read, All };

/// An accessor of the suite's registry: the per-user keys live in `<prefix>/user.reg`, the
/// machine keys in `<prefix>/system.reg` (REGEDIT4 text, see TRegistryFile). As with the
/// Windows registry, every read looks at the store as it is now and every write reaches it at
/// once; a store file that is read-only (see LocalFiles::IsReadOnly) refuses full access.
/// Values are strings or 32-bit integers; reading a value as the other type is an error.
class TRegistry {
public:
    explicit TRegistry(TRegistryAccess access = TRegistryAccess::All);

    TRegistryRoot RootKey() const { return FRoot; }
    /// Closes the current key.
    void SetRootKey(TRegistryRoot root);

    /// Opens `key` (from the root when it starts with a backslash or when no key is open,
    /// else below the current key). False when the key is missing and may not be created, or
    /// when the store refuses the access; LastError() then says why.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    bool KeyExists(const QString& key) const;
    /// The open key, without its root; empty when none is open.
    QString CurrentPath() const { return FCurrentPath; }
    QString LastError() const { return FLastError; }

    bool ValueExists(const QString& name) const;
    /// Empty when the value is missing; ERegistryException when it is not a string.
    QString ReadString(const QString& name) const;
    /// ERegistryException when the value is missing or not an integer.
    qint32 ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }

    /// ERegistryException when the store cannot be written.
    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, qint32 value);
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

    /// The local file that holds a root.
    static QString StoreFile(TRegistryRoot root);
    /// The name of a root as written in the store, such as HKEY_CURRENT_USER.
    static QString RootName(TRegistryRoot root);

private:
    QString FullPath(const QString& path) const;
    QString ResolvePath(const QString& key) const;
    void RequireOpenKey(const QString& name) const;
    /// The value `name` of the open key, as the file holds it now.
    TRegistryFile::TValue ReadValue(const QString& name) const;
    void Write(const QString& name, const QString* text, qint32 number);

    TRegistryAccess FAccess;
    TRegistryRoot FRoot = TRegistryRoot::CurrentUser;
    QString FCurrentPath;
    bool FOpen = false;
    QString FLastError;
};
