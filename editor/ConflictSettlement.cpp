/*
 * Turns the wallets a commit found changed or deleted into operator choices and carries them out
 * on the client dataset. Settle keeps only the rows that still carry a change and asks about them.
 * Describe builds each shown row from the dataset and from what the database holds now. Apply
 * performs a choice and counts it in the TSettlement that Settle returns.
 */
#include "editor/ConflictSettlement.h"

#include "editor/ConflictListDialog.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/widgets/Hourglass.h"

namespace ConflictSettlement {

namespace {

TConflictEntry Describe(const TClientDataSet& wallets, const TCurrentValues& now)
{
    TConflictEntry entry;
    entry.Wallet = WalletCorrections::DescribeWallet(wallets, now.Row);
    entry.Deleted = !now.Exists;
    // at() needs a change-log entry for the row, which Settle's filter ensures. A deleted change
    // means the operator's correction is the wallet's deletion.
    const bool deleted = wallets.ChangeLog().at(now.Row).Deleted;
    entry.Deletion = deleted;
    for (size_t a = 0; a < entry.Amounts.size(); ++a) {
        // The one field index f serves both the dataset and now.Values, which is indexed by field.
        const int f = wallets.FieldByName(QLatin1String(WalletCorrections::AmountFields[a])).Index();
        // A deletion gets an invalid QVariant as its corrected value and counts as no amount
        // changed by the operator.
        entry.Amounts[a] = {WalletCorrections::AmountTitle(int(a)), wallets.OriginalValue(now.Row, f), now.Values[size_t(f)],
                            deleted ? QVariant() : wallets.StoredValue(now.Row, f),
                            !deleted && wallets.StoredValue(now.Row, f) != wallets.OriginalValue(now.Row, f)};
    }
    return entry;
}

void Apply(TClientDataSet& wallets, const TCurrentValues& now, int choice, WalletCorrections::TSettlement& settled)
{
    switch (choice) {
    case TConflictDialog::KeepMine:
        // Keeping and taking both hand the dataset what the database holds now. Only a wallet
        // deleted meanwhile is forgotten, which needs no values.
        wallets.RebaseChange(now.Row, now.Values);
        ++settled.Kept;
        break;
    case TConflictDialog::TakeCurrent:
        wallets.DiscardChange(now.Row, now.Values);
        ++settled.Taken;
        break;
    case TConflictDialog::DropDeleted:
        wallets.ForgetRow(now.Row);
        ++settled.Dropped;
        break;
    // Any other result counts as left: LeavePending, or QDialog::Rejected (0) from Escape or
    // closing the window. The change stays as it is.
    default:
        ++settled.Left;
        break;
    }
}

} // namespace

WalletCorrections::TSettlement Settle(QWidget* parent, TClientDataSet& wallets, const std::vector<TCurrentValues>& current,
                                      const std::function<void(std::uint32_t)>& makeCurrent)
{
    std::vector<TCurrentValues> pending;
    // Rows with no change left in the log are skipped, since Describe reads their change-log
    // entry.
    for (const TCurrentValues& now : current)
        if (wallets.ChangeLog().count(now.Row))
            pending.push_back(now);
    WalletCorrections::TSettlement settled;
    // A single wallet is made current first, so the grid shows it behind its own dialog, whose
    // exec() result is the choice.
    if (pending.size() == 1) {
        const TCurrentValues& now = pending.front();
        makeCurrent(now.Row);
        const TConflictEntry entry = Describe(wallets, now);
        TConflictDialog dialog(entry.Wallet, entry.Amounts, entry.Deleted, entry.Deletion, parent);
        Apply(wallets, now, dialog.exec(), settled);
        return settled;
    }
    // With no pending row, the settlement comes back with its counts as constructed.
    if (pending.empty())
        return settled;
    std::vector<TConflictEntry> entries;
    entries.reserve(pending.size());
    for (const TCurrentValues& now : pending)
        entries.push_back(Describe(wallets, now));
    TConflictListDialog dialog(entries, parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The busy cursor covers only the applying, after the list has closed.
    TBusyCursor busy;
    for (size_t i = 0; i < pending.size(); ++i)
        Apply(wallets, pending[i], accepted ? dialog.Choice(int(i)) : int(TConflictDialog::LeavePending), settled);
    return settled;
}

} // namespace ConflictSettlement
