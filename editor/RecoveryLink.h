#pragma once

#include "data/RecoveryStore.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTimer;
class TFMAJData;
struct TRowChange;

/// Keeps the wallet window's pending corrections in its recovery store, so that a crash, a
/// kill or a logout loses at most the action in progress, and offers them back at the next start.
///
/// It follows one place, the dataset's change log: whatever changes it (a cell, a deletion, an
/// undo, a conflict settled, a bulk change between DisableControls and EnableControls) is
/// recorded at once, before the event loop takes the next action. A written Valider leaves the
/// change log and so the store in the same step; dropping the corrections (Sélectionner after
/// yes, « Annuler toutes les corrections ») empties both.
///
/// Without a store (another window on the same database holds it, the folder cannot be
/// written, a store of another version) the window works on, and the operator is told once.
class TRecoveryLink : public QObject {
    Q_OBJECT
public:
    /// Opens the store of the window's database, account and workstation user; owned by `window`.
    explicit TRecoveryLink(TFMAJData* window);
    ~TRecoveryLink() override;

    /// The store, or null when the window works without one.
    TRecoveryStore* Store() const { return FStore.get(); }

    /// At start, or before the first Sélectionner: tells what opening the store had to say, and
    /// offers the corrections earlier sessions left (« Reprendre », « Plus tard », « Abandonner… »).
    /// Only the first call does anything. True when corrections were taken back into the window.
    bool OfferOnce();

    /// The window closes and the operator chose to drop the pending corrections: the store
    /// forgets them (what earlier sessions left stays for the next start).
    void Discard();
    /// The window ends without questions (the system asked it to): the pending corrections stay
    /// in the store for the next start, and nothing is recorded any more.
    void Keep();

    /// Benchmarks only: the store left out (false) or followed again, then compared whole.
    void SetFollowing(bool following)
    {
        FFollowing = following;
        FWhole = true;
    }
    /// Nanoseconds spent comparing and recording since the window opened (for the benchmarks).
    qint64 RecordingNs() const { return FRecordingNs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Open();
    /// The change log changed: records what differs from the store.
    void ChangeLogChanged();
    /// The dataset's fields a recorded wallet is read from, found once per selection.
    struct TFields {
        int Id = -1;
        std::array<int, 3> Amounts{};
        int Nom = -1, Prenom = -1, Badge = -1, Service = -1, SousService = -1, Annee = -1, Trimestre = -1;
    };
    const TFields& Fields() const;
    /// The text of a name's code in a coded column of the dataset's store, decoded once per
    /// load: a paste's thousands of wallets share a few hundred names.
    const QString& NameOfCode(int field, std::uint32_t code) const;
    /// The pending wallet of stored row `row`, `change` its entry of the change log, as the
    /// store keeps it.
    TRecoveredWallet WalletOf(std::uint32_t row, const TRowChange& change) const;
    /// Every pending wallet compared with what was recorded.
    void Compare(std::vector<TRecoveredWallet>& upserted, std::vector<qint32>& removed);
    void Write(std::vector<TRecoveredWallet> upserted, const std::vector<qint32>& removed);
    /// A failed write is told once, outside the action that caused it.
    void TellFailure();
    void Resume();

    TFMAJData* FWindow;
    std::unique_ptr<TRecoveryStore> FStore;
    /// The statement of the selection the pending wallets come from.
    QString FStatement;
    /// What opening the store had to say (busy, damaged, unavailable), shown with the offer.
    QString FOpening;
    /// What can change of a recorded wallet: its amounts and its deletion (the rest of the row
    /// is read-only here, and written with the wallet's first record).
    struct TRecorded {
        bool Deleted = false;
        std::array<std::optional<TBcd>, 3> Loaded, Corrected;
    };
    static TRecorded StateOf(const TRecoveredWallet& w);
    using TRecordedMap = std::unordered_map<qint32, TRecorded>;
    /// Whether `w` is recorded as it stands; `it`, its key's entry already looked up.
    bool IsRecorded(const TRecoveredWallet& w) const;
    bool IsRecorded(const TRecoveredWallet& w, TRecordedMap::const_iterator it) const;
    /// The wallets recorded in this session, by key.
    TRecordedMap FRecorded;
    /// Stored rows changed since the last record, as they came (a row may come more than
    /// once); a reset of the dataset compares them all.
    std::vector<std::uint32_t> FDirty;
    mutable std::optional<TFields> FFields;
    /// By field index, the names of NameOfCode (null where not decoded yet).
    mutable std::unordered_map<int, std::vector<QString>> FNames;
    /// Folds the store's log a moment after the first action recorded since the last fold.
    QTimer* FFoldTimer = nullptr;
    static constexpr int FoldDelayMs = 2000;
    bool FWhole = false;
    bool FOffered = false;
    bool FFollowing = true;
    bool FResuming = false;
    qint64 FRecordingNs = 0;
};
