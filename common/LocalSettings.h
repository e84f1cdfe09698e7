#pragma once

/// The program's own settings on this workstation, beside the suite's: values of the per-user
/// registry key HKEY_CURRENT_USER\software\Tervane\MajPorteMonnaie. The suite's INI catalogue
/// is not theirs to extend. A missing value is written with its default, so that an
/// administrator finds it; a value that cannot be read or is out of range counts as the default.
namespace LocalSettings {

/// "LockTimeout": seconds Valider waits for a wallet that another workstation is writing,
/// before saying so and keeping every correction pending (1 to 3600; 10 by default).
int LockTimeoutSeconds();

} // namespace LocalSettings
