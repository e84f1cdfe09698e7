/*
 * Turns one journal entry into the strings and exact differences that the correction record
 * prints. Amounts are addressed by an index from 0 to 2 into Before, After and the title table. A
 * null QVariant is shown as "(vide)" and counts as zero in Difference, and a deleted entry's after
 * is never used.
 */
#include "reports/CorrectionTexts.h"

#include "data/JournalReader.h"

namespace CorrectionTexts {

QString AmountTitle(int amount)
{
    // The index is not checked: `amount` must be 0, 1 or 2.
    static const QString titles[3] = {QStringLiteral("Solde antérieur"), QStringLiteral("Payé"), QStringLiteral("Consommé")};
    return titles[amount];
}

QString Amount(const QVariant& value)
{
    return value.isValid() ? value.value<TBcd>().ToString(u',') : QStringLiteral("(vide)");
}

QString BeforeAfter(const TJournalEntry& entry, int amount)
{
    const QString before = Amount(entry.Before[size_t(amount)]);
    // For a deleted wallet, "supprimé" replaces whatever After holds.
    return QStringLiteral("%1 → %2").arg(before, entry.Deleted ? QStringLiteral("supprimé") : Amount(entry.After[size_t(amount)]));
}

TBcdSum Difference(const TJournalEntry& entry, int amount)
{
    // Before 10,00 and after 12,50 give 2,50. A deleted wallet with before 10,00 gives -10,00. Two
    // nulls give zero.
    TBcdSum difference(2);
    const QVariant& before = entry.Before[size_t(amount)];
    const QVariant& after = entry.After[size_t(amount)];
    if (!entry.Deleted && after.isValid())
        difference.Add(after.value<TBcd>());
    if (before.isValid())
        difference.Subtract(before.value<TBcd>());
    return difference;
}

QString Signed(const TBcdSum& value)
{
    const QString text = value.ToString(u',');
    // Zero, found by comparing with a fresh sum of the same scale, gets no sign. Negative text
    // already starts with '-'. Everything else gets '+', so 2,50 becomes "+2,50".
    return value == TBcdSum(value.Scale()) || text.startsWith(u'-') ? text : u'+' + text;
}

QString Name(const TJournalEntry& entry)
{
    return entry.Prenom.isEmpty() ? entry.Nom : entry.Nom + u' ' + entry.Prenom;
}

QString Details(const TJournalEntry& entry)
{
    QStringList parts;
    // Each group is added only when it has content, so a missing badge, service or term leaves no
    // empty separator between " · " parts.
    if (entry.Badge.isValid())
        parts.append(QStringLiteral("badge %1").arg(entry.Badge.toLongLong()));
    QStringList service;
    for (const QString& s : {entry.Service, entry.SousService})
        if (!s.isEmpty())
            service.append(s);
    if (!service.isEmpty())
        parts.append(service.join(QStringLiteral(", ")));
    QStringList term;
    if (entry.Annee.isValid())
        term.append(QString::number(entry.Annee.toLongLong()));
    if (entry.Trimestre.isValid())
        term.append(QStringLiteral("trimestre %1").arg(entry.Trimestre.toLongLong()));
    if (!term.isEmpty())
        parts.append(term.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral(" · "));
}

QString Places(const QList<TJournalDamage>& damaged, int shown)
{
    QStringList places;
    // At most `shown` places are listed: with 10 damaged lines and the default of 8, eight places
    // are followed by "…".
    for (qsizetype i = 0; i < damaged.size() && i < shown; ++i)
        places.append(QStringLiteral("%1, ligne %2").arg(damaged[i].File).arg(damaged[i].Line));
    if (damaged.size() > shown)
        places.append(QStringLiteral("…"));
    return places.join(QStringLiteral(" ; "));
}

} // namespace CorrectionTexts
