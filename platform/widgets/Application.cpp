#include "platform/widgets/Application.h"

#include "platform/sql/DatabaseError.h"
#include "platform/widgets/Dialogs.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("maj-porte-monnaie"));
    setApplicationDisplayName(QStringLiteral("Tervane"));
    setOrganizationName(QStringLiteral("Tervane"));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(QStringLiteral("Erreur inattendue"));
    }
    return false;
}

void TApplication::ShowException(const std::exception& error)
{
    if (const auto* databaseError = dynamic_cast<const EDatabaseError*>(&error))
        ShowException(databaseError->Message());
    else
        ShowException(QString::fromLocal8Bit(error.what()));
}

void TApplication::ShowException(const QString& message)
{
    Dialogs::Error(activeWindow(), message);
}
