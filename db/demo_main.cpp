// Creates a database of the suite with demonstration data.
#include "app/CommandLine.h"
#include "config/TervaneIniU.h"
#include "db/DemoDatabase.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/EngineRoot.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The description every database of this tool carries, so that --force never replaces a
// database it did not make: a site's own one above all.
const QString DemoMark = QStringLiteral("Base de démonstration créée par tervane-demo-db");

// Every message of the tool goes through here, with one newline appended.
void Tell(std::FILE* stream, const QString& text)
{
    CommandLineHelp::Print(stream, text + u'\n');
}

// Reads the database's description in a transaction of its own; an empty string when no row comes
// back. An EDatabaseError from it is how the --force path below detects a remote database that
// cannot be opened.
QString Description(TSQLConnection& connection)
{
    TTransaction transaction(connection);
    TStatement statement(transaction, QStringLiteral("select RDB$DESCRIPTION from RDB$DATABASE"));
    statement.Open();
    const QString description = statement.Fetch() ? statement.Value(0).toString() : QString();
    statement.CloseCursor();
    transaction.Commit();
    return description;
}

// Arguments as a shell takes them back.
QString AsTyped(const QStringList& arguments)
{
    // Arguments with a space or a backslash are wrapped in single quotes, e.g. --database
    // C:\Demo\x.fdb becomes --database 'C:\Demo\x.fdb', so the suggested command can be pasted
    // back.
    QStringList typed;
    for (const QString& argument : arguments)
        typed.append(argument.contains(u' ') || argument.contains(u'\\') ? u'\'' + argument + u'\'' : argument);
    return typed.join(u' ');
}

void MarkAsDemo(TSQLConnection& connection)
{
    // Writes DemoMark as the database's comment; the --force check compares against exactly this
    // text, so a database carrying any other text is never replaced.
    DemoDatabase::RunScript(connection, QStringLiteral("comment on database is '%1'").arg(DemoMark));
}

// The database as given, with its file when that is another name for it.
QString Named(const TSQLConnection& connection, const QString& target)
{
    // When the client-side string differs from what was given, both are shown, as "given
    // (resolved)"; otherwise just the given name.
    const QString local = connection.ClientDatabaseString();
    return local == target ? target : QStringLiteral("%1 (%2)").arg(target, local);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption suite(QStringLiteral("suite"), QStringLiteral("Crée la suite de démonstration : dossier C:\\Tervane, base de registre, Tervane.ini avec ses valeurs par défaut, et la base à son emplacement par défaut (BaseName)."));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Base à créer : fichier, ou serveur:chemin."), QStringLiteral("base"));
    const QCommandLineOption ifMissing(QStringLiteral("if-missing"), QStringLiteral("Ne fait rien, sans erreur, quand la base existe déjà."));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Remplace la base quand elle existe déjà par une base neuve. Seule une base créée par tervane-demo-db est remplacée."));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("Dossier de la suite (par défaut ~/.local/share/tervane)."), QStringLiteral("dossier"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("tests, school (par défaut), bench (1 000 000 porte-monnaie) ou individuals (100 000 individus)."), QStringLiteral("taille"), QStringLiteral("school"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Graine des données (par défaut 1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Compte qui crée la base (par défaut SYSDBA ; mot de passe dans ISC_PASSWORD)."), QStringLiteral("compte"), QStringLiteral("SYSDBA"));
    const QCommandLineOption engineRoot(QStringLiteral("engine-root"), QStringLiteral("Prépare le dossier d'un serveur Firebird de test (avec --server-port) : moteur aux réglages de la suite, copie privée de la base de sécurité, verrous ; rien n'est démarré."), QStringLiteral("dossier"));
    const QCommandLineOption serverPort(QStringLiteral("server-port"), QStringLiteral("Port du serveur de test, sur 127.0.0.1 seulement."), QStringLiteral("port"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Affiche cette aide."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Affiche la version du programme."));
    // The same list feeds the parser, the parse-error message and the help entries.
    const QList<QCommandLineOption> options = {suite, database, ifMissing, force, prefix, size, seed, user, engineRoot, serverPort, help, version};
    parser.addOptions(options);

    const QStringList arguments = QCoreApplication::arguments();
    // Exit codes: 2 for a usage error, 1 for a failure at run time, 0 for success or for a
    // database that --if-missing leaves alone.
    if (!parser.parse(arguments)) {
        Tell(stderr, CommandLineHelp::ParseError(parser, arguments, options) + QStringLiteral("\nAide : tervane-demo-db --help"));
        return 2;
    }
    if (parser.isSet(help)) {
        QList<THelpEntry> entries;
        for (const QCommandLineOption& option : options)
            entries.append(CommandLineHelp::Entry(option));
        CommandLineHelp::Print(stdout, CommandLineHelp::Format(
            QStringLiteral("Utilisation : tervane-demo-db --suite [options]\n"
                           "              tervane-demo-db --database <base> [options]"),
            QStringLiteral("Crée une base de démonstration de la suite Tervane : le schéma de la suite et des données "
                           "inventées (établissements, individus, porte-monnaie)."),
            entries, {},
            QStringLiteral("Pour essayer maj-porte-monnaie sans la suite : tervane-demo-db --suite, puis maj-porte-monnaie. "
                           "Une fois la suite de démonstration créée, la commande dit qu'elle existe déjà : --if-missing "
                           "n'en fait pas une erreur, --force la recrée avec des données neuves.")));
        return 0;
    }
    if (parser.isSet(version)) {
        CommandLineHelp::Print(stdout, QStringLiteral("tervane-demo-db " TERVANE_VERSION "\n"));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Tell(stderr, QStringLiteral("Argument inattendu : %1\nAide : tervane-demo-db --help").arg(parser.positionalArguments().first()));
        return 2;
    }
    // Both can only be decided once existence is known, and they ask for opposite outcomes.
    if (parser.isSet(ifMissing) && parser.isSet(force)) {
        Tell(stderr, QStringLiteral("--if-missing et --force s'excluent : l'une garde la base existante, l'autre la remplace."));
        return 2;
    }

    // Preparing a server folder is a mode of its own: it returns before the size, target and
    // creation steps. A missing or non-numeric --server-port makes toInt fail, and the port must
    // lie within 1 to 65535.
    if (parser.isSet(engineRoot)) {
        bool ok = false;
        const int port = parser.value(serverPort).toInt(&ok);
        if (!ok || port <= 0 || port > 65535) {
            Tell(stderr, QStringLiteral("Indiquez --server-port avec un numéro de port."));
            return 2;
        }
        try {
            EngineRoot::AssembleServer(parser.value(engineRoot), port);
        } catch (const EDatabaseError& e) {
            Tell(stderr, e.Message());
            return 1;
        }
        return 0;
    }

    // Only the four names are accepted; with no --size the default value "school" applies.
    const QString sizeName = parser.value(size);
    DemoDatabase::TSize demoSize = DemoDatabase::TSize::School;
    if (sizeName == QStringLiteral("tests"))
        demoSize = DemoDatabase::TSize::Tests;
    else if (sizeName == QStringLiteral("bench"))
        demoSize = DemoDatabase::TSize::Benchmark;
    else if (sizeName == QStringLiteral("individuals"))
        demoSize = DemoDatabase::TSize::Individuals;
    else if (sizeName != QStringLiteral("school")) {
        Tell(stderr, QStringLiteral("Taille inconnue : %1").arg(sizeName));
        return 2;
    }

    // The prefix must be set before any path is mapped: ToLocal and the configuration below depend
    // on it.
    if (parser.isSet(prefix))
        WindowsPaths::SetPrefix(parser.value(prefix));
    QString target = parser.value(database);
    // the suite's configuration, as its programs expect it; saved when the tool ends
    std::unique_ptr<TTervaneIni> configuration;
    // With --suite the database is the configuration's BaseName, taking precedence over any
    // --database, and its folder and the suite folder are created first.
    if (parser.isSet(suite)) {
        // a command-line tool has no message boxes
        SetConfigurationReporter([](const QString& text) { Tell(stderr, text); });
        QDir().mkpath(WindowsPaths::ToLocal(QStringLiteral("C:\\Tervane")));
        try {
            configuration = std::make_unique<TTervaneIni>(nullptr, QString());
        } catch (const Exception& e) {
            Tell(stderr, e.Message());
            return 1;
        }
        // Constructing the configuration may throw, or succeed but record a write failure; both
        // stop the tool with code 1.
        if (const std::optional<EIniFileException>& failure = configuration->WriteFailure()) {
            Tell(stderr, failure->Message());
            return 1;
        }
        target = configuration->BaseName;
        QDir().mkpath(WindowsPaths::ToLocal(configuration->BaseFolder()));
    }
    if (target.isEmpty()) {
        Tell(stderr, QStringLiteral("Indiquez --suite ou --database.\nAide : tervane-demo-db --help"));
        return 2;
    }

    // Wrapped in a lambda so every outcome, early returns included, reaches configuration.reset()
    // below.
    const auto createDatabase = [&]() {
        TSQLConnection connection;
        connection.SetParamValue(QStringLiteral("Database"), target);
        connection.SetParamValue(QStringLiteral("User_Name"), parser.value(user));
        // Existence is tested only for a local file; a remote database counts as absent here and
        // is examined by the --force branch.
        const bool exists = !connection.IsRemote() && QFileInfo::exists(connection.ClientDatabaseString());
        try {
            if (exists && parser.isSet(ifMissing))
                return 0;
            // The refusal names the database and repeats the command as typed with --force added,
            // so it can be rerun.
            if (exists && !parser.isSet(force)) {
                const QString told = parser.isSet(suite)
                    ? QStringLiteral("La suite de démonstration existe déjà ; sa base %1 n'a pas été modifiée.")
                    : QStringLiteral("La base %1 existe déjà et n'a pas été modifiée.");
                Tell(stderr, told.arg(Named(connection, target))
                                 + QStringLiteral("\nPour la recréer avec des données neuves : tervane-demo-db %1 --force\n"
                                                  "Pour ne rien faire, sans erreur, quand elle existe : --if-missing")
                                       .arg(AsTyped(arguments.mid(1))));
                return 1;
            }
            // Under --force a local existing file, or any remote database, is opened to read its
            // description before anything is dropped.
            if (parser.isSet(force) && (exists || connection.IsRemote())) {
                std::optional<QString> description;
                try {
                    // Locally the file is known to exist, so the error is passed on; remotely it
                    // means nothing exists yet, description stays empty and creation goes ahead.
                    description = Description(connection);
                } catch (const EDatabaseError&) {
                    // on a server, a database that does not exist yet: nothing to replace
                    if (exists)
                        throw;
                }
                // An empty description also differs from DemoMark, so a database without a comment
                // is refused as well.
                if (description && *description != DemoMark) {
                    Tell(stderr, QStringLiteral("La base %1 n'a pas été créée par tervane-demo-db : elle n'est pas remplacée. "
                                                "Si c'est bien elle qu'il faut remplacer, supprimez-la vous-même.")
                                     .arg(Named(connection, target)));
                    return 1;
                }
                // Only a database whose description was read, and so matched DemoMark, is dropped.
                if (description)
                    connection.DropDatabase();
            }
            // The mark goes on before the data, so a database left half-filled by a failure can
            // still be replaced with --force.
            DemoDatabase::CreateWithSchema(connection);
            MarkAsDemo(connection);
            const auto wallets = DemoDatabase::Fill(connection, demoSize, parser.value(seed).toUInt());
            Tell(stdout, QStringLiteral("%1 : %2 porte-monnaie").arg(connection.ClientDatabaseString()).arg(wallets));
        } catch (const Exception& e) {
            Tell(stderr, e.Message());
            return 1;
        }
        return 0;
    };
    // The result is kept so the configuration is released and saved whether creation succeeded or
    // failed.
    const int result = createDatabase();
    configuration.reset();
    return result;
}
