// Renders the wallet window as an operator first sees it at work: the suite of a prefix,
// "Sélectionner" pressed, the grid filled. For the README's picture (scripts/screenshot).
#include "common/Globals.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "editor/WalletGridView.h"
#include "platform/widgets/FindBar.h"
#include "platform/widgets/GridSort.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"

#include <QCommandLineParser>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <memory>

// Builds the wallet window for a picture and writes it as a PNG. Options take a path prefix, a
// window size and a find text, plus exactly one positional output path. Dialogs are scripted to
// answer no and record their text, so a message stops the picture instead of waiting for a click.
// It then opens a database connection, shows the window, presses Select, edits one row, and
// optionally sorts and searches before grabbing it. Exit codes are 2 for a missing path, 1 for a
// failed save or any recorded message, and 0 otherwise.
int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Image de la fenêtre des porte-monnaie après « Sélectionner »."));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("Dossier de la suite."), QStringLiteral("dossier"));
    parser.addOption(prefix);
    const QCommandLineOption size(QStringLiteral("taille"),
                                  QStringLiteral("Taille de la fenêtre : LARGEURxHAUTEUR, ou « minimale » ; la taille dessinée sinon."),
                                  QStringLiteral("taille"));
    parser.addOption(size);
    const QCommandLineOption find(QStringLiteral("chercher"), QStringLiteral("Texte tapé dans la barre de recherche, triée par nom."),
                                  QStringLiteral("texte"));
    parser.addOption(find);
    parser.addPositionalArgument(QStringLiteral("image"), QStringLiteral("Fichier PNG à écrire."));
    parser.process(application);
    // The check runs before any connection or window exists, so a bad call costs nothing.
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "Indiquez le fichier PNG à écrire.\n");
        return 2;
    }
    if (parser.isSet(prefix))
        WindowsPaths::SetPrefix(parser.value(prefix));

    // nobody at the screen: a message the window would show fails the picture instead
    QStringList shown;
    // Any question gets a no, and each message lands in shown, which later decides both whether
    // the image is saved and the exit code.
    Dialogs::Scripted() = Dialogs::TScriptedAnswers{.Active = true, .Answer = false, .Shown = &shown};
    int result = 0;
    {
        const auto module = std::make_unique<TDBExpressConnection>(nullptr);
        // The global shares the module's database with the window and is cleared at the end of
        // this block, before the module it points into is destroyed.
        SharedSQLConnection = module->Database;
        try {
            TFMAJData window;
            if (parser.value(size) == QStringLiteral("minimale")) {
                window.resize(window.minimumSize());
            } else if (parser.isSet(size)) {
                // For example "1280x800" gives 1280 by 800, while text with no single 'x' leaves
                // the drawn size unchanged.
                const QStringList wh = parser.value(size).split(u'x');
                if (wh.size() == 2)
                    window.resize(wh[0].toInt(), wh[1].toInt());
            }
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
            // the sort on a title and the find bar, as the operator uses them
            if (parser.isSet(find)) {
                // Column 0 is sorted first, since the find bar searches the grid in its sorted
                // order.
                window.GridView->Sort()->TitleClicked(0);
                window.GridView->FindBar()->Open();
                window.GridView->FindBar()->Edit()->setText(parser.value(find));
                window.GridView->FindBar()->FindNext();
            }
            // Pending paint and layout events run here so the grab sees the filled grid.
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
    // A recorded message gives 1 even when the image was written.
    return shown.isEmpty() ? result : 1;
}
