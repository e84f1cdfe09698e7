// Creates a database of the suite with demonstration data.
#include "db/DemoDatabase.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Crée une base de démonstration de la suite Tervane."));
    parser.addHelpOption();
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("Dossier de la suite (par défaut ~/.local/share/tervane)."), QStringLiteral("dossier"));
    const QCommandLineOption suite(QStringLiteral("suite"), QStringLiteral("Crée la base à l'emplacement par défaut de la suite (C:\\Tervane\\database\\data.gdb)."));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Base à créer : fichier, ou serveur:chemin."), QStringLiteral("base"));
    const QCommandLineOption ifMissing(QStringLiteral("if-missing"), QStringLiteral("Ne fait rien si le fichier existe déjà."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("tests, school (par défaut) ou bench."), QStringLiteral("taille"), QStringLiteral("school"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Graine des données (par défaut 1)."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Compte qui crée la base (par défaut SYSDBA ; mot de passe dans ISC_PASSWORD)."), QStringLiteral("compte"), QStringLiteral("SYSDBA"));
    parser.addOptions({prefix, suite, database, ifMissing, size, seed, user});
    parser.process(app);

    if (parser.isSet(prefix))
        WindowsPaths::SetPrefix(parser.value(prefix));
    QString target = parser.value(database);
    if (parser.isSet(suite))
        target = QStringLiteral("C:\\Tervane\\database\\data.gdb");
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
    else if (sizeName != QStringLiteral("school")) {
        std::fprintf(stderr, "Taille inconnue : %s\n", qPrintable(sizeName));
        return 2;
    }

    TSQLConnection connection;
    connection.SetParamValue(QStringLiteral("Database"), target);
    connection.SetParamValue(QStringLiteral("User_Name"), parser.value(user));
    if (!connection.IsRemote() && QFileInfo::exists(connection.ClientDatabaseString()) && parser.isSet(ifMissing))
        return 0;
    try {
        DemoDatabase::CreateWithSchema(connection);
        const auto wallets = DemoDatabase::Fill(connection, demoSize, parser.value(seed).toUInt());
        std::printf("%s : %lld porte-monnaie\n", qPrintable(connection.ClientDatabaseString()), static_cast<long long>(wallets));
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
