#include "platform/widgets/Application.h"

#include "platform/errors/Exception.h"
#include "platform/widgets/Dialogs.h"

#include <QFont>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // no display name: the window system would append it to every window's caption
    setApplicationName(QStringLiteral("maj-porte-monnaie"));
    setOrganizationName(QStringLiteral("Tervane"));
    // the stored layouts name the fonts of the suite's platform; their metric twins stand in
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

void TApplication::ShowException(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Exception*>(&error))
        ShowException(known->Message());
    else
        ShowException(QString::fromLocal8Bit(error.what()));
}

void TApplication::ShowException(const QString& message)
{
    Dialogs::Error(activeWindow(), message);
}

void TApplication::ShowCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            ShowException(error);
        } catch (...) {
            ShowException(QStringLiteral("Erreur inattendue"));
        }
    } catch (...) {
        // the display itself failed (no memory for a message box): nothing more can be shown
        qCritical("an error could not be shown");
    }
}
