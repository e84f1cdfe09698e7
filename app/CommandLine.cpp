/*
 * Decides what the program does with its arguments before any application object exists.
 * TCommandLine::Parse first drops the window system's own options and hands the rest to a
 * QCommandLineParser. When the parser refuses them, CommandLineHelp::ParseError explains why, and
 * the text is kept in FError. CommandLine::Start then works through parse, help, version and
 * FolderMistake in that order, prints each answer, and returns an exit code, or the folder when
 * the program should go on. Format lays out the help and wraps each paragraph to LineWidth columns
 * through Wrapped.
 */
#include "app/CommandLine.h"

#include "config/TervaneIniU.h"
#include "common/FonctionsUtiles.h"
#include "platform/paths/WindowsPaths.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// The full width of each wrapped help line, counting the indent that Format and Wrapped put before
// the text.
constexpr int LineWidth = 79;

// `text`, to be printed from column `indent`, cut at blanks into lines of at most `width`
// columns; every line after the first starts with `indent` blanks. A line break of `text`
// starts a new line.
QString Wrapped(const QString& text, qsizetype indent, qsizetype width)
{
    // Each line break of text starts a paragraph that is wrapped on its own; the paragraphs are
    // joined again at the end.
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString result;
        // The count starts at indent because the caller has already filled that many columns
        // before the first word.
        qsizetype column = indent;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            // A line breaks only after a word has been placed on it, so a word longer than width
            // stays whole on a line of its own instead of leaving an empty line. Example: indent
            // 10, width 20, column 17, next word of 3 letters: 17 + 1 + 3 = 21 > 20, so a newline
            // and 10 blanks come first.
            if (column > indent && column + 1 + word.size() > width) {
                result += u'\n' + QString(indent, u' ');
                column = indent;
            } else if (column > indent) {
                result += u' ';
                ++column;
            }
            result += word;
            column += word.size();
        }
        lines.append(result);
    }
    // Paragraphs after the first also get the indent, so a description that contains line breaks
    // stays in its column.
    return lines.join(u'\n' + QString(indent, u' '));
}

// One-letter names take one dash ("-h") and longer names take two ("--help"), the form that the
// help and the error texts show.
QString Dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The window system's own options, which QGuiApplication and QApplication take out of the
// arguments (with one dash or two): those followed by a value, and those without.
const QStringList& WindowSystemOptionsWithValue()
{
    static const QStringList names = {
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("display"), QStringLiteral("geometry"),
        QStringLiteral("title"), QStringLiteral("icon"), QStringLiteral("name"), QStringLiteral("visual")};
    return names;
}

const QStringList& WindowSystemFlags()
{
    static const QStringList names = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("testability"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync")};
    return names;
}

// Matched as prefixes of the name, so "-style=fusion" is dropped whole, while "-style fusion" is
// caught by the list of options that take a value.
const QStringList& WindowSystemOptionsWithEquals()
{
    static const QStringList names = {QStringLiteral("style="), QStringLiteral("stylesheet="), QStringLiteral("qmljsdebugger="),
                                      QStringLiteral("dialogs="), QStringLiteral("fontengine=")};
    return names;
}

// Keeps the order of the arguments. Element 0 (the program's name), words without a leading dash,
// and the lone "-" and "--" are always kept. Every other word is checked against the three lists
// after its dashes are removed, so one dash and two dashes match alike.
QStringList WithoutWindowSystemOptions(const QStringList& arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0 || !argument.startsWith(u'-') || argument == QStringLiteral("-") || argument == QStringLiteral("--")) {
            kept.append(argument);
            continue;
        }
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        if (WindowSystemOptionsWithValue().contains(name)) {
            // For "-display :1" both words are dropped. When the option is the last word, i moves
            // past the end and the loop stops.
            ++i; // its value, when there is one
            continue;
        }
        if (WindowSystemFlags().contains(name))
            continue;
        if (std::any_of(WindowSystemOptionsWithEquals().begin(), WindowSystemOptionsWithEquals().end(),
                        [&name](const QString& prefix) { return name.startsWith(prefix); }))
            continue;
        // Our own options and unknown ones both reach QCommandLineParser, which accepts or reports
        // them.
        kept.append(argument);
    }
    return kept;
}

// "C:\Site (sur ce poste : /home/…/drive_c/Site)" for a path of the suite, the path alone
// for a local one.
QString WithLocal(const QString& path)
{
    // Paths that WindowsPaths::HasDrive rejects are shown unchanged, since they are already local.
    if (!WindowsPaths::HasDrive(path))
        return path;
    return QStringLiteral("%1 (sur ce poste : %2)").arg(path, WindowsPaths::ToLocal(path));
}

} // namespace

namespace CommandLineHelp {

// The first column is as wide as the longest Names of both tables plus four, so the option and
// argument descriptions line up together. If "-h, --help" (10 characters) is the longest, every
// description starts at column 14 and wraps back to that column.
QString Format(const QString& usage, const QString& description, const QList<THelpEntry>& options,
               const QList<THelpEntry>& arguments, const QString& closing)
{
    qsizetype column = 0;
    for (const THelpEntry& entry : options + arguments)
        column = std::max(column, entry.Names.size());
    // Two of these four columns are taken by the "  " put before each head, which leaves at least
    // two blanks before the description.
    column += 4;
    const auto table = [column](const QList<THelpEntry>& entries) {
        QString text;
        for (const THelpEntry& entry : entries) {
            const QString head = QStringLiteral("  ") + entry.Names;
            text += head + QString(column - head.size(), u' ') + Wrapped(entry.Description, column, LineWidth) + u'\n';
        }
        return text;
    };
    QString text = usage + u'\n';
    if (!description.isEmpty())
        text += Wrapped(description, 0, LineWidth) + u'\n';
    if (!options.isEmpty())
        text += QStringLiteral("\nOptions :\n") + table(options);
    if (!arguments.isEmpty())
        text += QStringLiteral("\nArguments :\n") + table(arguments);
    if (!closing.isEmpty())
        text += u'\n' + Wrapped(closing, 0, LineWidth) + u'\n';
    return text;
}

// Each name is given its dashes through Dashed, and the names are joined with ", "; a value name
// follows in angle brackets. Names h and help with no value name give "-h, --help".
THelpEntry Entry(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names.append(Dashed(name));
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QStringLiteral(" <%1>").arg(option.valueName());
    return {text, option.description()};
}

// Unknown options reported by the parser are told first, with the singular or plural text.
// Otherwise arguments is scanned again, from after the program's name up to the first "--", for a
// known option written with a value it does not take, or a value-taking option written last
// without one. When neither case is found, the parser's own text is given.
QString ParseError(const QCommandLineParser& parser, const QStringList& arguments, const QList<QCommandLineOption>& options)
{
    QStringList unknown;
    for (const QString& name : parser.unknownOptionNames())
        unknown.append(Dashed(name));
    if (unknown.size() == 1)
        return QStringLiteral("Option inconnue : %1").arg(unknown.first());
    if (unknown.size() > 1)
        return QStringLiteral("Options inconnues : %1").arg(unknown.join(QStringLiteral(", ")));
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--"))
            break;
        if (!argument.startsWith(u'-'))
            continue;
        const QString written = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        // "--name=value" is split at the first "=", and only the name is looked up among the names
        // of options.
        const qsizetype equals = written.indexOf(u'=');
        const QString name = equals < 0 ? written : written.left(equals);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&name](const QCommandLineOption& candidate) { return candidate.names().contains(name); });
        if (option == options.end())
            continue;
        const bool takesValue = !option->valueName().isEmpty();
        if (!takesValue && equals >= 0)
            return QStringLiteral("L'option %1 ne prend pas de valeur.").arg(Dashed(name));
        if (takesValue && equals < 0) {
            if (i + 1 == arguments.size())
                return QStringLiteral("L'option %1 attend une valeur : %1 <%2>.").arg(Dashed(name), option->valueName());
            ++i; // the value, whatever it looks like
        }
    }
    return QStringLiteral("Ligne de commande incorrecte : %1").arg(parser.errorText());
}

// Converted to the terminal's 8-bit encoding and flushed at once, so the text is not held in the
// stream's buffer while the program goes on.
void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace CommandLineHelp

// The folder's name and description are kept as fields because HelpText lists them again as a
// THelpEntry; the parser knows them only as a positional argument.
TCommandLine::TCommandLine()
    : FHelp({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Affiche cette aide.")),
      FVersion({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Affiche la version du programme.")),
      FFolderName(QStringLiteral("dossier")),
      FFolderDescription(QStringLiteral("Dossier où lire Tervane.ini au lieu du dossier d'installation de la suite : "
                                        "chemin de la suite (C:\\Site) ou dossier local (/srv/site). Un dossier qui "
                                        "n'existe pas, ou sans Tervane.ini, est refusé."))
{
    // -platform, -style: the window system's options take one dash, and so may ours
    FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    FParser.addOption(FHelp);
    FParser.addOption(FVersion);
    // The syntax "[dossier]" is the parser's; HelpText builds its own usage line and does not use
    // it.
    FParser.addPositionalArgument(FFolderName, FFolderDescription, QStringLiteral("[dossier]"));
}

bool TCommandLine::Parse(const QStringList& arguments)
{
    // The usage line shows only the file name of argument zero, without its folder; an empty list
    // gives the fixed program name.
    FProgram = arguments.isEmpty() ? QStringLiteral("maj-porte-monnaie") : QFileInfo(arguments.first()).fileName();
    // Cleared so that a second Parse on the same object does not report an earlier mistake.
    FError.clear();
    const QStringList ours = WithoutWindowSystemOptions(arguments);
    if (!FParser.parse(ours)) {
        // ParseError gets ours, the list the parser actually saw, so a window-system value is
        // never read as an option; only FHelp and FVersion count as known options.
        FError = CommandLineHelp::ParseError(FParser, ours, {FHelp, FVersion});
        return false;
    }
    // The parser accepts any number of positional arguments, so more than one folder is refused
    // here, and the text names every one of them.
    if (FParser.positionalArguments().size() > 1) {
        FError = QStringLiteral("Un seul dossier peut être indiqué ; reçus : %1")
                     .arg(FParser.positionalArguments().join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

QString TCommandLine::ConfigurationFolder() const
{
    const QStringList folders = FParser.positionalArguments();
    // After a successful Parse there is at most one positional argument.
    return folders.isEmpty() ? QString() : folders.first();
}

QString TCommandLine::HelpText() const
{
    return CommandLineHelp::Format(
        QStringLiteral("Utilisation : %1 [options] [dossier]").arg(FProgram),
        QStringLiteral("Modifications des porte-monnaie de la suite Tervane : restreindre les porte-monnaie par des "
                       "filtres, les charger, corriger le solde antérieur, le payé et le consommé, puis valider "
                       "toutes les corrections en une seule transaction."),
        {CommandLineHelp::Entry(FHelp), CommandLineHelp::Entry(FVersion)}, {{FFolderName, FFolderDescription}},
        QStringLiteral("La base et le compte viennent de Tervane.ini (DBConnect, UserName, Password), dans le dossier "
                       "d'installation que nomme la valeur InstallPath de HKEY_CURRENT_USER\\Software\\Tervane "
                       "(C:\\Tervane par défaut). La suite vit dans ~/.local/share/tervane : drive_c y tient lieu de "
                       "C:\\, user.reg de HKEY_CURRENT_USER. Pour essayer le programme : tervane-demo-db --suite."));
}

QString TCommandLine::VersionText()
{
    // TERVANE_VERSION is a string literal joined to the text at compile time.
    return QStringLiteral("maj-porte-monnaie " TERVANE_VERSION "\n");
}

// The checks run in order: the folder exists as a directory, and something else found at its local
// path is called "no folder". Next, the INI file named by GetIniFileName must be in it, which ends
// with an empty answer. Otherwise the message names the expected file and mentions the other
// generation's file when the folder holds it.
QString TCommandLine::FolderMistake(const QString& folder)
{
    // DirectoryExists and FileExists take the folder as given, a suite path or a local one, while
    // QFileInfo needs it through ToLocal first.
    if (!WindowsPaths::DirectoryExists(folder)) {
        if (QFileInfo::exists(WindowsPaths::ToLocal(folder)))
            return QStringLiteral("%1 n'est pas un dossier.").arg(WithLocal(folder));
        return QStringLiteral("Le dossier %1 n'existe pas.").arg(WithLocal(folder));
    }
    const QString iniName = GetIniFileName();
    if (WindowsPaths::FileExists(JoinPath(folder, iniName)))
        return QString();
    // the other generation's file is read only where that generation is installed
    const QString current = QStringLiteral("Tervane.ini");
    const QString previous = QStringLiteral("Velmar.ini");
    const QString suiteFolder = QStringLiteral("C:\\Tervane");
    // When Tervane.ini is expected, a Velmar.ini in the folder is only a hint; otherwise
    // Velmar.ini is expected, and the text explains when it is read.
    if (iniName == current) {
        QString text = QStringLiteral("Le dossier %1 ne contient pas de fichier %2.").arg(WithLocal(folder), current);
        if (WindowsPaths::FileExists(JoinPath(folder, previous)))
            text += QStringLiteral(" Il contient %1, le fichier de l'ancienne génération de la suite, qui n'est lu que sur "
                                   "un poste sans dossier %2.")
                        .arg(previous, suiteFolder);
        return text;
    }
    QString text = QStringLiteral("Le dossier %1 ne contient pas de fichier %2, celui de l'ancienne génération de la suite, "
                                  "que lit un poste sans dossier %3.")
                       .arg(WithLocal(folder), previous, WithLocal(suiteFolder));
    if (WindowsPaths::FileExists(JoinPath(folder, current)))
        text += QStringLiteral(" Il contient %1, qui n'est lu que lorsque ce dossier existe.").arg(current);
    return text;
}

namespace CommandLine {

// Each argv element is decoded from the local 8-bit encoding. A refused command line prints its
// mistake and the pointer to --help on stderr and exits with 2. Help and version print on stdout
// and exit with 0; help wins when both are given. A folder is checked only when one is given.
TStart Start(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString helpHint = QStringLiteral("\nAide : maj-porte-monnaie --help\n");
    TCommandLine commandLine;
    if (!commandLine.Parse(arguments)) {
        CommandLineHelp::Print(stderr, commandLine.ErrorText() + helpHint);
        return {QString(), 2};
    }
    if (commandLine.HelpRequested()) {
        CommandLineHelp::Print(stdout, commandLine.HelpText());
        return {QString(), 0};
    }
    if (commandLine.VersionRequested()) {
        CommandLineHelp::Print(stdout, TCommandLine::VersionText());
        return {QString(), 0};
    }
    const QString folder = commandLine.ConfigurationFolder();
    if (!folder.isEmpty()) {
        const QString mistake = TCommandLine::FolderMistake(folder);
        if (!mistake.isEmpty()) {
            CommandLineHelp::Print(stderr, mistake + helpHint);
            return {QString(), 2};
        }
    }
    // An empty ExitCode tells main to go on, with this folder or an empty one that means the
    // installation folder.
    return {folder, std::nullopt};
}

// One non-empty variable among the three is enough. Otherwise argv is scanned from index 1 for the
// exact word "-platform" or "--platform"; the value after it is not looked at.
bool DisplayExpected(int argc, char** argv)
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

} // namespace CommandLine
