#pragma once

#include "data/Journal.h"
#include "editor/WorkWatch.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <array>
#include <cstdint>
#include <vector>

class TClientDataSet;
struct TCurrentValues;
struct TUpdateFailure;

/// What the wallet window knows of its wallets beyond the grid, as functions of data: how a
/// wallet is named in messages, what the journal records of its pending corrections, what the
/// operator reads when a commit is refused, settled or in doubt, and the status line.
namespace WalletCorrections {

/// "1 234" in French digits.
QString Number(qint64 n);
/// "1 234 porte-monnaie"
QString Wallets(qint64 n);
/// "3 modifiés, 1 supprimé"
QString Counts(int modified, int deleted);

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
/// The same for the pending changes of the stored rows `rows`.
QList<TJournalEntry> JournalEntries(const TClientDataSet& wallets, const std::vector<std::uint32_t>& rows);

/// Where a pending change stands in the database, read again after a commit whose answer was
/// lost: written, not written (the database holds what was loaded), or something else.
enum class TOutcome { Written, NotWritten, Other };
TOutcome OutcomeOf(const TClientDataSet& wallets, const TCurrentValues& now);

/// Whether the database holds what the operator typed for a pending change: the amounts the
/// operator corrected, or no row for a deletion. Such a change was written (by a commit whose
/// answer was lost, or by somebody typing the same): it is no conflict.
bool WrittenAsTyped(const TClientDataSet& wallets, const TCurrentValues& now);
/// The stored rows of `current` whose change was written as typed.
std::vector<std::uint32_t> RowsWrittenAsTyped(const TClientDataSet& wallets, const std::vector<TCurrentValues>& current);
/// Takes those changes as written: the wallet holds the values read, nothing of it is pending,
/// and a wallet deleted is no longer shown. Returns how many.
int MergeWrittenAsTyped(TClientDataSet& wallets, const std::vector<TCurrentValues>& current);
/// For the status line: "2 corrections étaient déjà enregistrées (la base contient les valeurs saisies)".
QString AlreadyWrittenEvent(int written);

/// "solde antérieur 12,00, payé 5,00, consommé (vide)", or "supprimé" for a row gone.
QString DescribeAmounts(const TClientDataSet& wallets, const TCurrentValues& now);

// --- a refused commit -----------------------------------------------------------------------

/// Why the database refused one wallet's change, in the operator's words; `lockTimeout` is the
/// seconds waited for a wallet held on another workstation.
QString DescribeRefusal(const TClientDataSet& wallets, const TUpdateFailure& failure, int lockTimeout);
/// The message of a commit the database refused: nothing written, every wallet refused named
/// (the first ones), and what comes next.
QString RefusedMessage(const TClientDataSet& wallets, const std::vector<TUpdateFailure>& failures, int lockTimeout);
/// The wallets refused because somebody else changed or deleted them since they were loaded.
std::vector<std::uint32_t> ConflictRows(const std::vector<TUpdateFailure>& failures);

/// How the operator settled the conflicts of a refused commit.
struct TSettlement {
    int Kept = 0;
    int Taken = 0;
    int Dropped = 0;
    int Left = 0;
    /// Found written as typed, merged without a question.
    int Written = 0;
};
/// The status line's account of it.
QString SettlementEvent(const TSettlement& settlement);

// --- a commit whose answer was lost ------------------------------------------------------

/// What the wallets read back after a commit whose answer was lost say, and what the operator
/// is told: written (`Message` is an information), or not or partly written (`Message` and
/// `Detail` are an error's).
struct TInDoubtVerdict {
    enum class TKind { AllWritten, NoneWritten, Mixed };
    TKind Kind = TKind::Mixed;
    QString Message;
    QString Detail;
    /// For the status line.
    QString Event;
};
TInDoubtVerdict JudgeCommitInDoubt(const TClientDataSet& wallets, const std::vector<TCurrentValues>& current, int modified,
                                   int deleted, const QString& engineText);
/// The message when the wallets could not even be read back.
QString UnknownOutcomeMessage();

// --- the window's own lines ----------------------------------------------------------------

/// "4 porte-monnaie chargés — 2 modifiés, 1 supprimé, non validés — <event>"; without wallets,
/// the event or how to begin.
QString StatusLine(bool loaded, int count, int modified, int deleted, const QString& event);
/// What the work running says of itself in the status line.
struct TProgress {
    TWorkWatch::TKind Kind = TWorkWatch::TKind::Selecting;
    qint64 ElapsedMs = 0;
    bool Stopping = false;
    std::uint32_t RowsFetched = 0;
    /// While writing, the statements run; while reading back, the attempt (from 1).
    int Statements = 0;
    int Changes = 0;
    /// Milliseconds the server has been silent when that is worth a warning, else 0.
    qint64 SilentMs = 0;
};
QString ProgressLine(const TProgress& progress);

} // namespace WalletCorrections
