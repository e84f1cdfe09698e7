#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

/// One line of a command's help: an option's names with its value, or an argument, and what
/// it does.
struct THelpEntry {
    QString Names;
    QString Description;
};

/// What the suite's command-line programs share: their help laid out the same way, and their
/// mistakes told in French (QCommandLineParser's own texts are English).
namespace CommandLineHelp {

/// The help: the usage line, the description, the options and the arguments in two columns
/// under "Options :" and "Arguments :", then the closing paragraph; every line at most 79
/// columns. Empty parts are left out.
QString Format(const QString& usage, const QString& description, const QList<THelpEntry>& options,
               const QList<THelpEntry>& arguments, const QString& closing);
/// An option as the help lists it: "-h, --help", "--prefix <dossier>".
THelpEntry Entry(const QCommandLineOption& option);
/// Why `parser` refused `arguments` (the program's name first), `options` being every option
/// it knows: an unknown option, a value given to an option that takes none, or an option
/// whose value is missing.
QString ParseError(const QCommandLineParser& parser, const QStringList& arguments, const QList<QCommandLineOption>& options);
/// `text` on `stream`, in the terminal's encoding, at once.
void Print(std::FILE* stream, const QString& text);

} // namespace CommandLineHelp

/// The program's command line: `--help`, `--version` and the folder whose Tervane.ini is read
/// instead of the installation folder's. Texts are French and go where command-line programs
/// put them: help and version on stdout, mistakes on stderr.
class TCommandLine {
public:
    TCommandLine();

    /// Reads `arguments`, the program's name first, as the program received them: the window
    /// system's own options (`-platform offscreen`, `-style=fusion`, `-display :1`...) are
    /// left to it and skipped here. False on a mistake, which ErrorText() tells. Options are
    /// words after one dash or two (`-version` is `--version`), as the window system's are.
    bool Parse(const QStringList& arguments);

    bool HelpRequested() const { return FParser.isSet(FHelp); }
    bool VersionRequested() const { return FParser.isSet(FVersion); }
    /// The folder given, as given (a suite path such as C:\Site or a local folder); empty
    /// when none.
    QString ConfigurationFolder() const;
    QString ErrorText() const { return FError; }

    QString HelpText() const;
    static QString VersionText();

    /// What is wrong with `folder` as the folder of the configuration: it does not exist, is
    /// no folder, or holds no INI file of the installed generation (Tervane.ini, or Velmar.ini
    /// where C:\Tervane does not exist). Empty when it will be read.
    static QString FolderMistake(const QString& folder);

private:
    QCommandLineParser FParser;
    QCommandLineOption FHelp;
    QCommandLineOption FVersion;
    QString FFolderName;
    QString FFolderDescription;
    QString FProgram;
    QString FError;
};

namespace CommandLine {

/// What the program starts with: the configuration folder, or the exit code once the
/// command line has been answered (`--help`, `--version`: 0) or refused (a mistake told on
/// stderr: 2).
struct TStart {
    QString ConfigurationFolder;
    std::optional<int> ExitCode;
};

/// Reads the command line before the application object exists, so that answering it never
/// needs a display: help, version, a wrong option, two folders, a folder that does not exist
/// or holds no configuration.
TStart Start(int argc, char** argv);

/// Whether the window system has a display to open: a platform named (QT_QPA_PLATFORM or
/// -platform), or an X or Wayland display. Without one the application object would end the
/// process on its first step, so what the program has to say goes to the terminal instead.
bool DisplayExpected(int argc, char** argv);

} // namespace CommandLine
