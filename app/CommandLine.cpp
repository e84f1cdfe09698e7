#include "app/CommandLine.h"

#include <QFileInfo>
#include <cstdio>

namespace {

constexpr int LineWidth = 79;

// `text`, to be printed from column `indent`, cut at blanks into lines of at most `width`
// columns; every line after the first starts with `indent` blanks.
QString Wrapped(const QString& text, qsizetype indent, qsizetype width)
{
    QString result;
    qsizetype column = indent;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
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
    return result;
}

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(qPrintable(text), stream);
    std::fflush(stream);
}

} // namespace

TCommandLine::TCommandLine()
    : FHelp({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Affiche cette aide.")),
      FVersion({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Affiche la version du programme.")),
      FFolderName(QStringLiteral("dossier")),
      FFolderDescription(QStringLiteral("Dossier dont le fichier Tervane.ini est lu au lieu de celui du dossier "
                                        "d'installation de la suite, s'il en contient un : chemin de la suite "
                                        "(C:\\Site) ou dossier local (/srv/site)."))
{
    // -platform, -style: the window system's options take one dash, and so may ours
    FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    FParser.addOption(FHelp);
    FParser.addOption(FVersion);
    FParser.addPositionalArgument(FFolderName, FFolderDescription, QStringLiteral("[dossier]"));
}

bool TCommandLine::Parse(const QStringList& arguments)
{
    FProgram = arguments.isEmpty() ? QStringLiteral("maj-porte-monnaie") : QFileInfo(arguments.first()).fileName();
    FError.clear();
    const bool parsed = FParser.parse(arguments);
    if (!parsed) {
        QStringList unknown;
        for (const QString& name : FParser.unknownOptionNames())
            unknown.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        // with no option taking a value, the only other mistake is a value given to one
        FError = unknown.isEmpty() ? QStringLiteral("Les options --help et --version ne prennent pas de valeur.")
            : unknown.size() == 1  ? QStringLiteral("Option inconnue : %1").arg(unknown.first())
                                   : QStringLiteral("Options inconnues : %1").arg(unknown.join(QStringLiteral(", ")));
        return false;
    }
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
    return folders.isEmpty() ? QString() : folders.first();
}

QString TCommandLine::HelpText() const
{
    struct TEntry {
        QString Names;
        QString Description;
    };
    QList<TEntry> options;
    for (const QCommandLineOption& option : {FHelp, FVersion}) {
        QStringList names;
        for (const QString& name : option.names())
            names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        options.append({names.join(QStringLiteral(", ")), option.description()});
    }
    const QList<TEntry> arguments = {{FFolderName, FFolderDescription}};
    qsizetype column = 0;
    for (const TEntry& entry : options + arguments)
        column = std::max(column, entry.Names.size());
    column += 4;
    const auto table = [column](const QList<TEntry>& entries) {
        QString text;
        for (const TEntry& entry : entries) {
            const QString head = QStringLiteral("  ") + entry.Names;
            text += head + QString(column - head.size(), u' ') + Wrapped(entry.Description, column, LineWidth) + u'\n';
        }
        return text;
    };
    return QStringLiteral("Utilisation : %1 [options] [dossier]\n").arg(FProgram)
        + Wrapped(QStringLiteral("Modifications des porte-monnaie de la suite Tervane : restreindre les "
                                 "porte-monnaie par des filtres, les charger, corriger le solde antérieur, le payé "
                                 "et le consommé, puis valider toutes les corrections en une seule transaction."),
                  0, LineWidth)
        + QStringLiteral("\n\nOptions :\n") + table(options) + QStringLiteral("\nArguments :\n") + table(arguments)
        + u'\n'
        + Wrapped(QStringLiteral("La base et le compte viennent de Tervane.ini (DBConnect, UserName, Password), "
                                 "dans le dossier d'installation que nomme la valeur InstallPath de "
                                 "HKEY_CURRENT_USER\\Software\\Tervane (C:\\Tervane par défaut). La suite vit dans "
                                 "~/.local/share/tervane : drive_c y tient lieu de C:\\, user.reg de "
                                 "HKEY_CURRENT_USER. Pour essayer le programme : tervane-demo-db --suite."),
                  0, LineWidth)
        + u'\n';
}

QString TCommandLine::VersionText()
{
    return QStringLiteral("maj-porte-monnaie " TERVANE_VERSION "\n");
}

namespace CommandLine {

std::optional<int> AnswerBeforeStart(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    TCommandLine commandLine;
    // a mistake is told once the window system has taken its own options
    commandLine.Parse(arguments);
    if (commandLine.HelpRequested()) {
        Print(stdout, commandLine.HelpText());
        return 0;
    }
    if (commandLine.VersionRequested()) {
        Print(stdout, TCommandLine::VersionText());
        return 0;
    }
    return std::nullopt;
}

TStart Start(const QStringList& arguments)
{
    TCommandLine commandLine;
    if (!commandLine.Parse(arguments)) {
        Print(stderr, commandLine.ErrorText() + QStringLiteral("\nAide : maj-porte-monnaie --help\n"));
        return {QString(), 2};
    }
    return {commandLine.ConfigurationFolder(), std::nullopt};
}

} // namespace CommandLine
