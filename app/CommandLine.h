#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

/// The program's command line: `--help`, `--version` and the folder whose Tervane.ini is read
/// instead of the installation folder's. Texts are French and go where command-line programs
/// put them: help and version on stdout, mistakes on stderr.
class TCommandLine {
public:
    TCommandLine();

    /// Reads `arguments`, the program's name first. False on a mistake, which ErrorText() tells.
    /// Options are words after one dash or two (`-version` is `--version`), as the window
    /// system's own options are.
    bool Parse(const QStringList& arguments);

    bool HelpRequested() const { return FParser.isSet(FHelp); }
    bool VersionRequested() const { return FParser.isSet(FVersion); }
    /// The folder given, as given (a suite path such as C:\Site or a local folder); empty
    /// when none.
    QString ConfigurationFolder() const;
    QString ErrorText() const { return FError; }

    QString HelpText() const;
    static QString VersionText();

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

/// Answers `--help` and `--version` from the raw arguments, before the application object
/// reaches the window system (so that no display is needed): the exit code once answered,
/// nothing when the program is to start. Unknown options are left for Start(): the window
/// system's own (`-platform`, `-style`...) are only known once it has taken them.
std::optional<int> AnswerBeforeStart(int argc, char** argv);

/// What the program starts with: the configuration folder, or the exit code after a mistake
/// told on stderr. `arguments` are those the application object left.
struct TStart {
    QString ConfigurationFolder;
    std::optional<int> ExitCode;
};
TStart Start(const QStringList& arguments);

} // namespace CommandLine
