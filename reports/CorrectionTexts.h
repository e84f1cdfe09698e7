#pragma once

#include "data/Journal.h"
#include "platform/values/Bcd.h"

#include <QList>
#include <QString>

struct TJournalDamage;

/// How a correction read from the journal is told, on paper and on screen.
namespace CorrectionTexts {

/// The amounts' titles, in the journal's order.
QString AmountTitle(int amount);
/// "12,50", or "(vide)" for a null.
QString Amount(const QVariant& value);
/// "10,00 → 12,50"; "10,00 → supprimé" for a deleted wallet.
QString BeforeAfter(const TJournalEntry& entry, int amount);
/// after − before, a null and a deleted wallet's after counting as zero.
TBcdSum Difference(const TJournalEntry& entry, int amount);
/// "+2,50", "-3,00", "0,00".
QString Signed(const TBcdSum& value);
/// "DUPONT Jean".
QString Name(const TJournalEntry& entry);
/// "badge 4042 · Restauration, Forfait · 2025, trimestre 2".
QString Details(const TJournalEntry& entry);
/// "journal-2026-12.csv, ligne 14 ; …" for the first `shown` lines, then "…".
QString Places(const QList<TJournalDamage>& damaged, int shown = 8);

} // namespace CorrectionTexts
