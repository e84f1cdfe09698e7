#pragma once

/// Qt's own French texts (the standard dialogs, the buttons of message boxes, the context
/// menus of text boxes), from the translations Qt installs (package qt6-translations-l10n).
namespace QtTranslations {

/// Installs them in the application; false, and Qt's English kept, when they are not there.
bool InstallFrench();

} // namespace QtTranslations
