/*
 * Reads this program's own integer settings from a per-user registry key. A missing value is
 * written with its default so that it shows up in the registry. Any failure, or a value outside
 * the allowed range, gives the default instead.
 */
#include "common/LocalSettings.h"

#include "platform/registry/Registry.h"

#include <QString>

namespace {

const QString Key = QStringLiteral("\\software\\Tervane\\MajPorteMonnaie");

// OpenKey is called with true, so the key is created on first use. For LockTimeout, whose range is
// 1 to 3600, a stored 0 or 4000 gives back 10.
int ReadInteger(const QString& name, int defaultValue, int lowest, int highest)
{
    try {
        TRegistry registry(TRegistryAccess::All);
        registry.SetRootKey(TRegistryRoot::CurrentUser);
        if (!registry.OpenKey(Key, true))
            return defaultValue;
        if (!registry.ValueExists(name)) {
            registry.WriteInteger(name, defaultValue);
            return defaultValue;
        }
        const int value = registry.ReadInteger(name);
        return value >= lowest && value <= highest ? value : defaultValue;
    } catch (const std::exception&) {
        return defaultValue;
    }
}

} // namespace

namespace LocalSettings {

int LockTimeoutSeconds()
{
    return ReadInteger(QStringLiteral("LockTimeout"), 10, 1, 3600);
}

} // namespace LocalSettings
