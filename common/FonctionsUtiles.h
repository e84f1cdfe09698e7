#pragma once

#include "platform/registry/Registry.h"

#include <QString>

class TIniFile;

/// `folder` and `name` joined by one backslash; either alone when the other is empty.
/// Nothing else is normalised.
QString JoinPath(const QString& folder, const QString& name);

/// The hourglass at once, for the whole application. Restoring the cursor is the caller's
/// business (Hourglass::Hide).
void ShowHourglass();

/// A string value of the registry, or `defaultValue` whenever it cannot be had: key or value
/// missing, value empty or of another type, store that may not be written (the key is opened
/// with full access). Nothing is reported.
QString ReadRegistryString(TRegistryRoot root, const QString& key, const QString& valueName, const QString& defaultValue);

/// The text of an INI key, or `defaultValue` when the text is empty. A key that is not listed
/// gets `defaultValue` written into the file at once; a failure of that write (EIniFileException)
/// reaches the caller.
QString ReadIniString(TIniFile& ini, const QString& section, const QString& key, const QString& defaultValue);
