// Renders the wallet window as an operator first sees it at work: the suite of a prefix,
// "Sélectionner" pressed, the grid filled. For the README's picture (scripts/screenshot).
#include "common/Globals.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"

#include <QCommandLineParser>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Image de la fenêtre des porte-monnaie après « Sélectionner »."));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("Dossier de la suite."), QStringLiteral("dossier"));
    parser.addOption(prefix);
    parser.addPositionalArgument(QStringLiteral("image"), QStringLiteral("Fichier PNG à écrire."));
    parser.process(application);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "Indiquez le fichier PNG à écrire.\n");
        return 2;
    }
    if (parser.isSet(prefix))
        WindowsPaths::SetPrefix(parser.value(prefix));

    // nobody at the screen: a message the window would show fails the picture instead
    QStringList shown;
    Dialogs::Scripted() = Dialogs::TScriptedAnswers{.Active = true, .Answer = false, .Shown = &shown};
    int result = 0;
    {
        const auto module = std::make_unique<TDBExpressConnection>(nullptr);
        SharedSQLConnection = module->Database;
        try {
            TFMAJData window;
            window.show();
            window.ButtonSelect->click();
            // one correction typed and not yet validated, as the operator sees it marked
            if (window.CDS->RecordCount() > 2) {
                window.CDS->SetRecNo(2);
                window.CDS->Edit();
                window.CDS->FieldByName(QStringLiteral("PAYE")).SetAsBCD(TBcd(1250, 2));
                window.CDS->Post();
                window.CDS->SetRecNo(3);
            }
            QApplication::processEvents();
            if (shown.isEmpty() && !window.grab().save(parser.positionalArguments().first(), "PNG")) {
                std::fprintf(stderr, "Impossible d'écrire %s\n", qPrintable(parser.positionalArguments().first()));
                result = 1;
            }
        } catch (const std::exception& error) {
            TApplication::ShowException(error);
        }
        SharedSQLConnection = nullptr;
    }
    for (const QString& message : std::as_const(shown))
        std::fprintf(stderr, "%s\n", qPrintable(message));
    return shown.isEmpty() ? result : 1;
}
