#include "app/Startup.h"

#include "common/Globals.h"
#include "config/TervaneIniU.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/QtTranslations.h"
#include "platform/widgets/SignalWatcher.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <cstdio>
#include <memory>

namespace {

// A Windows path of the suite with the local folder it stands for.
QString WithLocal(const QString& path)
{
    return QStringLiteral("%1 (%2)").arg(path, WindowsPaths::ToLocal(path));
}

// The program's icon at every size it is built in, from its own resources: the installed
// theme's icon is not there when the program runs from its build tree.
QIcon ProgramIcon()
{
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("maj-porte-monnaie.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

} // namespace

void InstallConfigurationReporter()
{
    SetConfigurationReporter([](const QString& text) { Dialogs::Information(nullptr, text); });
}

void EndOnSignals(const TSignalWatcher& watcher, TFMAJData& window)
{
    QObject::connect(&watcher, &TSignalWatcher::Received, &window, Guarded([&window] {
        // a question left open would hold its own event loop: it goes unanswered, as with Esc
        for (int open = 0; open < 16; ++open)
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window)
                modal->hide();
        window.EndKeepingCorrections();
    }));
}

std::optional<QString> NoSuiteText(const QString& configurationFolder)
{
    const TSuiteLocation suite = LocateSuite(configurationFolder);
    if (suite.Found)
        return std::nullopt;
    const QString current = QStringLiteral("C:\\Tervane");
    const QString registryValue = QStringLiteral("la valeur InstallPath de %1%2")
                                      .arg(TRegistry::RootName(TRegistryRoot::CurrentUser), suite.RegistryKey);
    QString headline = QStringLiteral("Aucune suite Tervane n'a été trouvée");
    QString looked;
    if (WindowsPaths::DirectoryExists(current) || suite.InstallPath.compare(current, Qt::CaseInsensitive) == 0) {
        headline = QStringLiteral("Le dossier d'installation de la suite Tervane n'a pas été trouvé");
        looked = QStringLiteral("Le dossier d'installation %1, que nomme %2, n'existe pas.").arg(WithLocal(suite.InstallPath), registryValue);
    } else if (suite.InstallPathFromRegistry) {
        looked = QStringLiteral("Le programme a cherché le dossier %1, puis le dossier d'installation %2 que nomme %3 : "
                                "aucun des deux n'existe.")
                     .arg(WithLocal(current), WithLocal(suite.InstallPath), registryValue);
    } else {
        looked = QStringLiteral("Le programme a cherché le dossier d'installation %1, puis %2, celui de l'ancienne "
                                "génération de la suite : aucun des deux n'existe, et %3 n'en nomme pas d'autre.")
                     .arg(WithLocal(current), WithLocal(suite.InstallPath), registryValue);
    }
    return QStringLiteral("%1 : le programme ne sait pas quelle base de données ouvrir.\n\n"
                          "%2 La suite de ce compte vit dans %3.\n\n"
                          "Pour essayer le programme sur une suite de démonstration, lancez :\n"
                          "    tervane-demo-db --suite\n"
                          "Sur un site, installez la suite, ou indiquez le dossier de son Tervane.ini :\n"
                          "    maj-porte-monnaie <dossier>\n\n"
                          "Rien n'a été écrit.")
        .arg(headline, looked, WindowsPaths::Prefix());
}

int RunProgram(TApplication& application, const QString& configurationFolder)
{
    InstallConfigurationReporter();
    // A logout, a shutdown or an administrator's kill ends the program through its window;
    // the Firebird client would otherwise cut every connection and leave the window up.
    TSignalWatcher endRequests;
    bool endRequested = false;
    QObject::connect(&endRequests, &TSignalWatcher::Received, &application, [&endRequested] { endRequested = true; });
    application.setApplicationVersion(QStringLiteral(TERVANE_VERSION));
    // the standard dialogs and buttons in French, before anything is shown
    QtTranslations::InstallFrench();
    // the launcher's name and icon: desktops match the window with them
    TApplication::setDesktopFileName(QStringLiteral("maj-porte-monnaie"));
    TApplication::setWindowIcon(ProgramIcon());

    // before the configuration, which would write the registry and an INI file of its own
    if (const std::optional<QString> noSuite = NoSuiteText(configurationFolder)) {
        std::fprintf(stderr, "%s\n", qPrintable(*noSuite));
        Dialogs::Error(nullptr, *noSuite);
        return 1;
    }

    // loading the client prepares the engine's folder: only once a suite is there to work on
    try {
        FirebirdClient::SetShutdownOnSignal(false);
    } catch (const std::exception&) {
        // a client that cannot be loaded is told when the connection first needs it
    }

    // application-owned, destroyed explicitly after the window
    std::unique_ptr<TDBExpressConnection> module(new TDBExpressConnection(&application, configurationFolder));
    // the configuration could not be read: the module has told it, and opens nothing
    if (!module->Configuration())
        return 1;
    SharedSQLConnection = module->Database;

    std::unique_ptr<TFMAJData> window;
    try {
        window = std::make_unique<TFMAJData>();
    } catch (const EFirebirdError& error) {
        TApplication::ShowException(error.Explanation() + QStringLiteral(" La fenêtre des porte-monnaie ne s'ouvre pas ; rien n'a été modifié."),
                                    error.Message());
        return 1;
    } catch (const std::exception& error) {
        TApplication::ShowException(error);
        return 1;
    }
    // asked to end while the window was being built
    if (endRequested)
        return 0;
    EndOnSignals(endRequests, *window);
    window->show();
    const int result = application.exec();
    window.reset();
    module.reset();
    return result;
}
