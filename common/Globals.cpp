/*
 * Process-wide state and fixed French labels of the suite. It holds the shared database connection
 * pointer, lookup tables indexed by the codes the database stores, and a thin wrapper over the
 * suite's message box.
 */
#include "common/Globals.h"

#include "messages/FormShowMessage.h"

TSQLConnection* SharedSQLConnection = nullptr;

// Indexed by the stored payment type code. Index 0 and index 6 both read as unknown types, so an
// unknown code shows text either way.
const std::array<QString, 9> PaymentTypeNames = {
    QStringLiteral("Type Inconnu"),
    QStringLiteral("Règlement"),
    QStringLiteral("Remise d'ordre"),
    QStringLiteral("Remboursement"),
    QStringLiteral("Virement"),
    QStringLiteral("Paiement bourse"),
    QStringLiteral("Type paiement inconnu"),
    QStringLiteral("Paiement aides"),
    QStringLiteral("Virement bourse"),
};

// Index 0 is empty, so a zero service code shows no text at all. Index 10 holds the catch-all
// label for an unknown service.
const std::array<QString, 11> ServiceNames = {
    QString(),
    QStringLiteral("Restauration"),
    QStringLiteral("Produits"),
    QStringLiteral("Accès"),
    QStringLiteral("Réservation"),
    QStringLiteral("Cafétéria"),
    QStringLiteral("Tous services"),
    QStringLiteral("Photocopieur"),
    QStringLiteral("Boissons"),
    QStringLiteral("Foyer"),
    QStringLiteral("Service inconnu"),
};

const std::array<QString, 3> SubServiceNames = {
    QStringLiteral("Pas de sous service"),
    QStringLiteral("Forfait"),
    QStringLiteral("Ticket"),
};

// Monday sits at index 0 and Sunday at index 6.
const std::array<QString, 7> WeekDayNames = {
    QStringLiteral("lundi"),
    QStringLiteral("mardi"),
    QStringLiteral("mercredi"),
    QStringLiteral("jeudi"),
    QStringLiteral("vendredi"),
    QStringLiteral("samedi"),
    QStringLiteral("dimanche"),
};

void ShowInfoMessage(const QString& Text)
{
    ShowSuiteMessage(Text);
}
