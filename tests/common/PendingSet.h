/*
 * Gathers pending corrections from a dataset's change log or from a recovered set into the same
 * sorted list of lines, so a test can compare the two with one equality. Each overload reads the
 * three loaded and three corrected amounts of a record, renders each one through Text, and joins
 * them with Line. Sorting removes any dependence on the order of the log or of the wallets.
 */
#pragma once
// The pending corrections of a wallet window, and of a recovery store, in one form that tests
// compare: "id: loaded -> corrected" with the three amounts, or "id: loaded -> supprimé".
#include "data/RecoveryStore.h"
#include "editor/WalletCorrections.h"
#include "platform/dataset/ClientDataSet.h"

#include <QStringList>

namespace PendingSet {

inline QString Text(const QVariant& value)
{
    // A null amount becomes <null>, so it never looks like a formatted value.
    return value.isNull() ? QStringLiteral("<null>") : FormatFieldValue(value);
}

inline QString Text(const std::optional<TBcd>& amount)
{
    return amount ? FormatFieldValue(QVariant::fromValue(*amount)) : QStringLiteral("<null>");
}

inline QString Line(qint32 id, const QStringList& loaded, const QStringList& corrected, bool deleted)
{
    // A deleted record shows supprimé in place of its corrected amounts: id 5 with loaded texts a,
    // b and c gives 5: a|b|c -> supprimé.
    return QStringLiteral("%1: %2 -> %3").arg(id).arg(loaded.join(u'|'), deleted ? QStringLiteral("supprimé") : corrected.join(u'|'));
}

inline QStringList Of(const TClientDataSet& data)
{
    QStringList pending;
    for (const auto& [row, change] : data.ChangeLog()) {
        QStringList loaded, corrected;
        for (const char* name : WalletCorrections::AmountFields) {
            const int f = data.FieldByName(QLatin1String(name)).Index();
            loaded.append(Text(data.OriginalValue(row, f)));
            corrected.append(Text(data.StoredValue(row, f)));
        }
        pending.append(Line(data.StoredValue(row, 0).toInt(), loaded, corrected, change.Deleted));
    }
    pending.sort();
    return pending;
}

inline QStringList Of(const TRecoveredSet& set)
{
    QStringList pending;
    for (const TRecoveredWallet& w : set.Wallets) {
        QStringList loaded, corrected;
        // Loaded and Corrected are indexed 0 to 2, one entry per amount.
        for (size_t a = 0; a < 3; ++a) {
            loaded.append(Text(w.Loaded[a]));
            corrected.append(Text(w.Corrected[a]));
        }
        pending.append(Line(w.Id, loaded, corrected, w.Deleted));
    }
    pending.sort();
    return pending;
}

} // namespace PendingSet
