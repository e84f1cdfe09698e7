/*
 * Small helpers shared across the program: a backslash path join, the application-wide hourglass,
 * and two readers that fall back to a default. The registry reader hides every failure, while the
 * INI reader also writes any key it does not find.
 */
#include "common/FonctionsUtiles.h"

#include "platform/ini/IniFile.h"

#include "platform/widgets/Hourglass.h"

QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    // Only one backslash is added between the parts, so "a\" + "b" and "a" + "b" both give "a\b".
    // A backslash that leads `name` is kept, though, so a doubled one can still appear.
    return folder.endsWith(u'\\') ? folder + name : folder + u'\\' + name;
}

void ShowHourglass()
{
    Hourglass::Show(true);
}

QString ReadRegistryString(TRegistryRoot root, const QString& key, const QString& valueName, const QString& defaultValue)
{
    QString result;
    try {
        TRegistry registry(TRegistryAccess::All);
        registry.SetRootKey(root);
        if (registry.OpenKey(key, false))
            result = registry.ReadString(valueName);
        registry.CloseKey();
    } catch (const std::exception&) {
        result.clear();
    }
    // An empty value and a failed open end the same way, so the caller cannot tell an empty
    // registry string from a missing one.
    return result.isEmpty() ? defaultValue : result;
}

QString ReadIniString(TIniFile& ini, const QString& section, const QString& key, const QString& defaultValue)
{
    const std::optional<QString> listed = ini.Value(section, key);
    // Only a key that is not listed gets written. A listed key with empty text stays in the file
    // as it is, yet still returns the default.
    if (!listed)
        ini.WriteString(section, key, defaultValue);
    return listed && !listed->isEmpty() ? *listed : defaultValue;
}
