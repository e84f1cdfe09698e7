#include "editor/WalletCorrections.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"

namespace WalletCorrections {

namespace {

int FieldIndex(const TClientDataSet& wallets, const char* name)
{
    const TField* field = wallets.FindField(QLatin1String(name));
    return field ? field->Index() : -1;
}

QVariantList StoredValues(const TClientDataSet& wallets, std::uint32_t row)
{
    const auto change = wallets.ChangeLog().find(row);
    const bool deleted = change != wallets.ChangeLog().end() && change->second.Deleted;
    QVariantList values;
    for (int f = 0; f < wallets.FieldCount(); ++f)
        values.append(deleted ? wallets.OriginalValue(row, f) : wallets.StoredValue(row, f));
    return values;
}

} // namespace

QString AmountTitle(int amount)
{
    static const std::array<QString, 3> titles = {QStringLiteral("Solde antérieur"), QStringLiteral("Payé"), QStringLiteral("Consommé")};
    return titles[size_t(amount)];
}

QString DescribeWallet(const TClientDataSet& wallets, const QVariantList& values)
{
    const auto text = [&](const char* name) {
        const int f = FieldIndex(wallets, name);
        return f >= 0 && f < values.size() ? FormatFieldValue(values[f]).trimmed() : QString();
    };
    QStringList where;
    for (const QString& part : {text("servicedes"), text("SService"), text("annee")})
        if (!part.isEmpty())
            where.append(part);
    if (!text("Trimestre").isEmpty())
        where.append(QStringLiteral("trimestre ") + text("Trimestre"));
    return QStringLiteral("%1 %2%3")
        .arg(text("NOM"), text("PRENOM"), where.isEmpty() ? QString() : QStringLiteral(" (") + where.join(QStringLiteral(", ")) + u')')
        .simplified();
}

QString DescribeWallet(const TClientDataSet& wallets, std::uint32_t row)
{
    return DescribeWallet(wallets, StoredValues(wallets, row));
}

QList<TJournalEntry> JournalEntries(const TClientDataSet& wallets)
{
    const int id = FieldIndex(wallets, "ID");
    const int nom = FieldIndex(wallets, "NOM");
    const int prenom = FieldIndex(wallets, "PRENOM");
    const int service = FieldIndex(wallets, "servicedes");
    const int sousService = FieldIndex(wallets, "SService");
    const int annee = FieldIndex(wallets, "annee");
    const int trimestre = FieldIndex(wallets, "Trimestre");
    const int badge = FieldIndex(wallets, "BADGE");
    const auto original = [&](std::uint32_t row, int field) { return field >= 0 ? wallets.OriginalValue(row, field) : QVariant(); };
    QList<TJournalEntry> entries;
    entries.reserve(qsizetype(wallets.ChangeLog().size()));
    for (const auto& [row, change] : wallets.ChangeLog()) {
        TJournalEntry e;
        e.WalletId = original(row, id).toInt();
        e.Nom = original(row, nom).toString();
        e.Prenom = original(row, prenom).toString();
        e.Service = original(row, service).toString();
        e.SousService = original(row, sousService).toString();
        e.Annee = original(row, annee);
        e.Trimestre = original(row, trimestre);
        e.Badge = original(row, badge);
        e.Deleted = change.Deleted;
        for (size_t a = 0; a < AmountFields.size(); ++a) {
            const int f = FieldIndex(wallets, AmountFields[a]);
            e.Before[a] = original(row, f);
            e.After[a] = change.Deleted || f < 0 ? QVariant() : wallets.StoredValue(row, f);
        }
        entries.append(e);
    }
    return entries;
}

TOutcome OutcomeOf(const TClientDataSet& wallets, const TCurrentValues& now)
{
    const auto change = wallets.ChangeLog().find(now.Row);
    if (change == wallets.ChangeLog().end())
        return TOutcome::Other;
    if (change->second.Deleted)
        return now.Exists ? TOutcome::NotWritten : TOutcome::Written;
    if (!now.Exists)
        return TOutcome::Other;
    bool asCorrected = true;
    bool asLoaded = true;
    for (int f = 0; f < wallets.FieldCount(); ++f) {
        if (!wallets.Fields(f).ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            continue;
        const QVariant& value = now.Values[size_t(f)];
        asCorrected = asCorrected && value == wallets.StoredValue(now.Row, f);
        asLoaded = asLoaded && value == wallets.OriginalValue(now.Row, f);
    }
    return asCorrected ? TOutcome::Written : asLoaded ? TOutcome::NotWritten : TOutcome::Other;
}

QString DescribeAmounts(const TClientDataSet& wallets, const TCurrentValues& now)
{
    if (!now.Exists)
        return QStringLiteral("supprimé");
    QStringList parts;
    for (size_t a = 0; a < AmountFields.size(); ++a) {
        const int f = FieldIndex(wallets, AmountFields[a]);
        const QString value = f >= 0 ? FormatFieldValue(now.Values[size_t(f)]) : QString();
        parts.append(AmountTitle(int(a)).toLower() + u' ' + (value.isEmpty() ? QStringLiteral("(vide)") : value));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace WalletCorrections
