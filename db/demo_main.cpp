// Creates a database of the suite with demonstration data.
#include "config/TervaneIniU.h"
#include "db/DemoDatabase.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/EngineRoot.h"
#include "platform/sql/SQLConnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Crée une base de démonstration de la suite Tervane."));
    parser.addHelpOption();
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("Dossier de la suite (par défaut ~/.local/share/tervane)."), QStringLiteral("dossier"));
    const QCommandLineOption suite(QStringLiteral("suite"), QStringLiteral("Installe la suite de démonstration : dossier C:\\Tervane, base de registre, Tervane.ini avec ses valeurs par défaut, et la base à son emplacement par défaut (BaseName)."));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Base à créer : fichier, ou serveur:chemin."), QStringLiteral("base"));
    const QCommandLineOption ifMissing(QStringLiteral("if-missing"), QStringLiteral("Ne fait rien si le fichier existe déjà."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("tests, school (par défaut), bench (1 000 000 porte-monnaie) ou individuals (100 000 individus)."), QStringLiteral("taille"), QStringLiteral("school"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Graine des données (par défaut 1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Compte qui crée la base (par défaut SYSDBA ; mot de passe dans ISC_PASSWORD)."), QStringLiteral("compte"), QStringLiteral("SYSDBA"));
    const QCommandLineOption engineRoot(QStringLiteral("engine-root"), QStringLiteral("Prépare le dossier d'un serveur Firebird de test (avec --server-port) : moteur aux réglages de la suite, copie privée de la base de sécurité, verrous ; rien n'est démarré."), QStringLiteral("dossier"));
    const QCommandLineOption serverPort(QStringLiteral("server-port"), QStringLiteral("Port du serveur de test, sur 127.0.0.1 seulement."), QStringLiteral("port"));
    parser.addOptions({prefix, suite, database, ifMissing, size, seed, user, engineRoot, serverPort});
    parser.process(app);

    if (parser.isSet(engineRoot)) {
        bool ok = false;
        const int port = parser.value(serverPort).toInt(&ok);
        if (!ok || port <= 0 || port > 65535) {
            std::fprintf(stderr, "Indiquez --server-port avec un numéro de port.\n");
            return 2;
        }
        try {
            EngineRoot::AssembleServer(parser.value(engineRoot), port);
        } catch (const EDatabaseError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }

    if (parser.isSet(prefix))
        WindowsPaths::SetPrefix(parser.value(prefix));
    QString target = parser.value(database);
    // the suite's configuration, as its programs expect it; saved when the tool ends
    std::unique_ptr<TTervaneIni> configuration;
    if (parser.isSet(suite)) {
        // a command-line tool has no message boxes
        SetConfigurationReporter([](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
        QDir().mkpath(WindowsPaths::ToLocal(QStringLiteral("C:\\Tervane")));
        try {
            configuration = std::make_unique<TTervaneIni>(nullptr, QString());
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        target = configuration->BaseName;
        QDir().mkpath(WindowsPaths::ToLocal(configuration->BaseFolder()));
    }
    if (target.isEmpty()) {
        std::fprintf(stderr, "Indiquez --suite ou --database.\n");
        return 2;
    }
    const QString sizeName = parser.value(size);
    DemoDatabase::TSize demoSize = DemoDatabase::TSize::School;
    if (sizeName == QStringLiteral("tests"))
        demoSize = DemoDatabase::TSize::Tests;
    else if (sizeName == QStringLiteral("bench"))
        demoSize = DemoDatabase::TSize::Benchmark;
    else if (sizeName == QStringLiteral("individuals"))
        demoSize = DemoDatabase::TSize::Individuals;
    else if (sizeName != QStringLiteral("school")) {
        std::fprintf(stderr, "Taille inconnue : %s\n", qPrintable(sizeName));
        return 2;
    }

    const auto createDatabase = [&]() {
        TSQLConnection connection;
        connection.SetParamValue(QStringLiteral("Database"), target);
        connection.SetParamValue(QStringLiteral("User_Name"), parser.value(user));
        if (!connection.IsRemote() && QFileInfo::exists(connection.ClientDatabaseString()) && parser.isSet(ifMissing))
            return 0;
        try {
            DemoDatabase::CreateWithSchema(connection);
            const auto wallets = DemoDatabase::Fill(connection, demoSize, parser.value(seed).toUInt());
            std::printf("%s : %lld porte-monnaie\n", qPrintable(connection.ClientDatabaseString()), static_cast<long long>(wallets));
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    };
    const int result = createDatabase();
    configuration.reset();
    return result;
}
