/*
 * Loads Qt's own French translations from Qt's translations folder and installs them for the whole
 * application; when no file is found it logs a warning and returns false.
 */
#include "platform/widgets/QtTranslations.h"

#include "platform/errors/Exception.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace QtTranslations {

bool InstallFrench()
{
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // QTranslator builds the file name from the locale's UI languages, trying for example
    // qtbase_fr_FR and then qtbase_fr.
    if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qCWarning(lcTervane) << "traductions françaises de Qt introuvables dans" << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        return false;
    }
    // owned by the application from now on
    QCoreApplication::installTranslator(translator.release());
    return true;
}

} // namespace QtTranslations
