#pragma once

#include <QString>

/// Windows paths of the suite onto this machine. The suite lives in a prefix folder
/// (by default ~/.local/share/tervane) in which `drive_c/`, `drive_d/`... stand for the drive
/// letters: `C:\Tervane\Tervane.ini` is `<prefix>/drive_c/Tervane/Tervane.ini`. A path that is
/// already absolute POSIX passes unchanged but for backslashes, which become slashes (the
/// suite joins names to folders with a backslash). Letter case of the folders and files below
/// a drive follows what is found on disk, as on Windows, where names are compared without case.
namespace WindowsPaths {

/// `$XDG_DATA_HOME/tervane`, usually ~/.local/share/tervane.
QString DefaultPrefix();
/// The prefix in use; the default one until SetPrefix is called (tests and tools do).
QString Prefix();
void SetPrefix(const QString& prefix);

/// The local file or folder a Windows path stands for. Relative paths and UNC paths keep their
/// form with '/' separators.
QString ToLocal(const QString& windowsPath);
/// Whether the path has a drive letter ("C:\..." or "C:/...").
bool HasDrive(const QString& path);

bool DirectoryExists(const QString& windowsPath);
bool FileExists(const QString& windowsPath);

} // namespace WindowsPaths
