#pragma once

#include "data/Journal.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <array>
#include <cstdint>

class TClientDataSet;
struct TCurrentValues;

/// What the wallet window knows of its wallets beyond the grid: how a wallet is named in
/// messages, what the journal records of its pending corrections, and whether the database
/// holds them after a commit whose answer was lost.
namespace WalletCorrections {

/// The amount fields, in the order the journal and the dialogs show them.
inline const std::array<const char*, 3> AmountFields = {"SOLDE_ANTERIEUR", "PAYE", "CONSOMME"};
/// Their titles in messages.
QString AmountTitle(int amount);

/// "DUPONT Jean (Restauration, Forfait, 2004, trimestre 2)", from a row's values by field index.
QString DescribeWallet(const TClientDataSet& wallets, const QVariantList& values);
/// The same for a stored row of the dataset.
QString DescribeWallet(const TClientDataSet& wallets, std::uint32_t row);

/// The journal's entries for every pending change: the amounts as loaded (or as read again
/// when a conflict was settled) and as corrected.
QList<TJournalEntry> JournalEntries(const TClientDataSet& wallets);

/// Where a pending change stands in the database, read again after a commit whose answer was
/// lost: written, not written (the database holds what was loaded), or something else.
enum class TOutcome { Written, NotWritten, Other };
TOutcome OutcomeOf(const TClientDataSet& wallets, const TCurrentValues& now);

/// "solde antérieur 12,00, payé 5,00, consommé (vide)", or "supprimé" for a row gone.
QString DescribeAmounts(const TClientDataSet& wallets, const TCurrentValues& now);

} // namespace WalletCorrections
