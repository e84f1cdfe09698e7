#include "platform/widgets/Application.h"

#include "platform/errors/Exception.h"
#include "platform/sql/DatabaseError.h"
#include "platform/widgets/Dialogs.h"

#include <QEvent>
#include <QFont>

namespace {
int SafetyNetCaught = 0;
}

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
        ++SafetyNetCaught;
        // Qt's frames have been unwound already: name the handler that should have caught it
        qCritical("an exception left a handler of %s (event %d) and reached the last safety net",
                  receiver ? receiver->metaObject()->className() : "?", event ? int(event->type()) : 0);
        ShowCurrentException();
    }
    return false;
}

int TApplication::SafetyNetCount()
{
    return SafetyNetCaught;
}

void TApplication::ShowException(const std::exception& error)
{
    // the engine's text is English and technical: the operator reads what it means first
    if (const auto* engine = dynamic_cast<const EFirebirdError*>(&error))
        ShowException(engine->Explanation(), engine->Detail().isEmpty() ? engine->Message() : engine->Message() + u'\n' + engine->Detail());
    else if (const auto* known = dynamic_cast<const Exception*>(&error))
        ShowException(known->Message(), known->Detail());
    else
        ShowException(QString::fromLocal8Bit(error.what()));
}

void TApplication::ShowException(const QString& message, const QString& detail)
{
    qCWarning(lcTervane).noquote() << message << (detail.isEmpty() ? QString() : QStringLiteral("— ") + detail);
    Dialogs::Error(activeWindow(), message, detail);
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
