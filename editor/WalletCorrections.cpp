/*
 * Turns the wallet dataset's pending changes, and the values read back from the database, into
 * counts, wallet names, journal entries, verdicts and the operator's messages. Each change is
 * looked up by row in the dataset's change log and judged by comparing three sets of values: the
 * original ones as loaded, the stored ones as corrected, and the current ones read again.
 * OutcomeOf and WrittenAsTyped do the comparing; RowsWrittenAsTyped, MergeWrittenAsTyped and
 * JudgeCommitInDoubt run them over every value read back. Only MergeWrittenAsTyped alters the
 * dataset.
 */
#include "editor/WalletCorrections.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"

#include <QLocale>
#include <charconv>
#include <cstdint>

namespace WalletCorrections {

namespace {

// So many wallets a message names one by one; the others are counted.
constexpr size_t NamedInMessages = 8;

int FieldIndex(const TClientDataSet& wallets, const char* name)
{
    // -1 when the dataset has no field of that name; every caller treats a negative index as an
    // absent field.
    const TField* field = wallets.FindField(QLatin1String(name));
    return field ? field->Index() : -1;
}

QVariantList StoredValues(const TClientDataSet& wallets, std::uint32_t row)
{
    const auto change = wallets.ChangeLog().find(row);
    // A deleted row is named by its values as loaded, any other by its values as corrected; the
    // list is indexed like the dataset's fields.
    const bool deleted = change != wallets.ChangeLog().end() && change->second.Deleted;
    QVariantList values;
    for (int f = 0; f < wallets.FieldCount(); ++f)
        values.append(deleted ? wallets.OriginalValue(row, f) : wallets.StoredValue(row, f));
    return values;
}

} // namespace

QString Number(qint64 n)
{
    // The digits grouped here as the French locale groups them, its separator and sign read
    // once: the status line counts with it at every typed cell, and the locale's own
    // formatting is most of that line's cost.
    static const QLocale french(QLocale::French);
    static const QString group = french.groupSeparator();
    static const QString minus = french.negativeSign();
    char digits[24];
    // Negated in unsigned arithmetic, so the lowest qint64 has a magnitude without signed
    // overflow.
    const std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    const int count = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    QString text;
    // One separator before each group of three digits but the first: 7 digits take (7 - 1) / 3 =
    // 2.
    text.reserve(minus.size() + count + (count - 1) / 3 * group.size());
    if (n < 0)
        text += minus;
    for (int i = 0; i < count; ++i) {
        // A separator goes where a multiple of three digits remains: for "1234567" before the 2
        // and the 5, giving 1 234 567 with the locale's separator.
        if (i > 0 && (count - i) % 3 == 0)
            text += group;
        text += QLatin1Char(digits[i]);
    }
    return text;
}

QString Wallets(qint64 n)
{
    // "porte-monnaie" stays the same in the plural, so no count changes the word.
    QString text = Number(n);
    text += QLatin1String(" porte-monnaie");
    return text;
}

// Put together piece by piece rather than formatted: the status line says the counts at every
// typed cell.
QString Counts(int modified, int deleted)
{
    // Empty when both counts are 0; the comma comes only when both are present.
    QString text;
    if (modified > 0) {
        text += Number(modified);
        // Singular or plural by each count: 1 gives "1 modifié", 3 gives "3 modifiés".
        text += modified > 1 ? QStringLiteral(" modifiés") : QStringLiteral(" modifié");
    }
    if (deleted > 0) {
        if (!text.isEmpty())
            text += QLatin1String(", ");
        text += Number(deleted);
        text += deleted > 1 ? QStringLiteral(" supprimés") : QStringLiteral(" supprimé");
    }
    return text;
}

QString AmountTitle(int amount)
{
    static const std::array<QString, 3> titles = {QStringLiteral("Solde antérieur"), QStringLiteral("Payé"), QStringLiteral("Consommé")};
    // amount indexes the titles unchecked, so it must be 0 to 2, in AmountFields' order.
    return titles[size_t(amount)];
}

QString DescribeWallet(const TClientDataSet& wallets, const QVariantList& values)
{
    const auto text = [&](const char* name) {
        const int f = FieldIndex(wallets, name);
        // A missing field or an index beyond the values gives empty text, and the part is then
        // left out.
        return f >= 0 && f < values.size() ? FormatFieldValue(values[f]).trimmed() : QString();
    };
    QStringList where;
    for (const QString& part : {text("servicedes"), text("SService"), text("annee")})
        if (!part.isEmpty())
            where.append(part);
    // The quarter is prefixed by its word only when present.
    if (!text("Trimestre").isEmpty())
        where.append(QStringLiteral("trimestre ") + text("Trimestre"));
    // simplified collapses the double space of an empty name or first name and trims the ends, so
    // an empty PRENOM with no other parts reads "DUPONT" rather than "DUPONT ".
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
    // Every row that has an entry in the change log, in the log's own order.
    std::vector<std::uint32_t> rows;
    rows.reserve(wallets.ChangeLog().size());
    for (const auto& entry : wallets.ChangeLog())
        rows.push_back(entry.first);
    return JournalEntries(wallets, rows);
}

QList<TJournalEntry> JournalEntries(const TClientDataSet& wallets, const std::vector<std::uint32_t>& rows)
{
    // Field indexes are looked up once for all rows; a missing field stays -1 and yields null
    // values.
    const int id = FieldIndex(wallets, "ID");
    const int nom = FieldIndex(wallets, "NOM");
    const int prenom = FieldIndex(wallets, "PRENOM");
    const int service = FieldIndex(wallets, "servicedes");
    const int sousService = FieldIndex(wallets, "SService");
    const int annee = FieldIndex(wallets, "annee");
    const int trimestre = FieldIndex(wallets, "Trimestre");
    const int badge = FieldIndex(wallets, "BADGE");
    // A null value for a field the dataset lacks.
    const auto original = [&](std::uint32_t row, int field) { return field >= 0 ? wallets.OriginalValue(row, field) : QVariant(); };
    QList<TJournalEntry> entries;
    entries.reserve(qsizetype(rows.size()));
    for (const std::uint32_t row : rows) {
        // Rows with no pending change give no entry, so the list may be shorter than rows.
        const auto found = wallets.ChangeLog().find(row);
        if (found == wallets.ChangeLog().end())
            continue;
        const TRowChange& change = found->second;
        TJournalEntry e;
        // The wallet's identity comes from its original values, as loaded, even where they were
        // corrected.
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
            // Amounts are kept by AmountFields position, so Before and After line up with
            // AmountTitle.
            const int f = FieldIndex(wallets, AmountFields[a]);
            e.Before[a] = original(row, f);
            // After stays null for a deletion or an absent field; Before always holds the original
            // value.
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
    // A deletion is Written once the row is gone, and NotWritten while it is still read.
    if (change->second.Deleted)
        return now.Exists ? TOutcome::NotWritten : TOutcome::Written;
    if (!now.Exists)
        return TOutcome::Other;
    bool asCorrected = true;
    bool asLoaded = true;
    // Only fields sent in updates are compared; now.Values is indexed by field, so it must hold
    // FieldCount values.
    for (int f = 0; f < wallets.FieldCount(); ++f) {
        if (!wallets.Fields(f).ProviderFlags.testFlag(TProviderFlag::pfInUpdate))
            continue;
        const QVariant& value = now.Values[size_t(f)];
        asCorrected = asCorrected && value == wallets.StoredValue(now.Row, f);
        asLoaded = asLoaded && value == wallets.OriginalValue(now.Row, f);
    }
    // Written is tested first: a change that leaves every compared field as loaded counts as
    // Written.
    return asCorrected ? TOutcome::Written : asLoaded ? TOutcome::NotWritten : TOutcome::Other;
}

bool WrittenAsTyped(const TClientDataSet& wallets, const TCurrentValues& now)
{
    const auto change = wallets.ChangeLog().find(now.Row);
    if (change == wallets.ChangeLog().end())
        return false;
    if (change->second.Deleted)
        return !now.Exists;
    if (!now.Exists)
        return false;
    bool typed = false;
    for (int f = 0; f < wallets.FieldCount(); ++f) {
        // Only fields both sent in updates and marked changed are compared, so another user's
        // change to other fields does not stop a match.
        if (!wallets.Fields(f).ProviderFlags.testFlag(TProviderFlag::pfInUpdate) || !change->second.Changed[size_t(f)])
            continue;
        if (now.Values[size_t(f)] != wallets.StoredValue(now.Row, f))
            return false;
        typed = true;
    }
    // False when no typed field was compared, such as a change only to fields outside updates.
    return typed;
}

std::vector<std::uint32_t> RowsWrittenAsTyped(const TClientDataSet& wallets, const std::vector<TCurrentValues>& current)
{
    std::vector<std::uint32_t> rows;
    for (const TCurrentValues& now : current)
        if (WrittenAsTyped(wallets, now))
            rows.push_back(now.Row);
    return rows;
}

int MergeWrittenAsTyped(TClientDataSet& wallets, const std::vector<TCurrentValues>& current)
{
    int merged = 0;
    for (const TCurrentValues& now : current) {
        // The test reads the change log, so it runs for each entry before that entry's change is
        // dropped.
        if (!WrittenAsTyped(wallets, now))
            continue;
        // A row still read takes the values read in place of its change; a written deletion has no
        // row left, so the row is forgotten.
        if (now.Exists)
            wallets.DiscardChange(now.Row, now.Values);
        else
            wallets.ForgetRow(now.Row);
        ++merged;
    }
    return merged;
}

QString AlreadyWrittenEvent(int written)
{
    // One correction in the singular, any other count in the plural with French digits.
    return written == 1 ? QStringLiteral("1 correction était déjà enregistrée (la base contient les valeurs saisies)")
                        : QStringLiteral("%1 corrections étaient déjà enregistrées (la base contient les valeurs saisies)").arg(Number(written));
}

QString DescribeAmounts(const TClientDataSet& wallets, const TCurrentValues& now)
{
    if (!now.Exists)
        return QStringLiteral("supprimé");
    QStringList parts;
    for (size_t a = 0; a < AmountFields.size(); ++a) {
        const int f = FieldIndex(wallets, AmountFields[a]);
        const QString value = f >= 0 ? FormatFieldValue(now.Values[size_t(f)]) : QString();
        // Titles are lowercased; an empty formatted value reads "(vide)".
        parts.append(AmountTitle(int(a)).toLower() + u' ' + (value.isEmpty() ? QStringLiteral("(vide)") : value));
    }
    return parts.join(QStringLiteral(", "));
}

// --- a refused commit -----------------------------------------------------------------------

QString DescribeRefusal(const TClientDataSet& wallets, const TUpdateFailure& failure, int lockTimeout)
{
    // A deleted wallet is named by its loaded values, any other by its corrected ones.
    const QString wallet = DescribeWallet(wallets, failure.Row);
    const QString what = failure.Deleted ? QStringLiteral("La suppression") : QStringLiteral("La modification");
    // A lock timeout names the seconds waited and asks for a retry, with the engine's reason in
    // parentheses; any other refusal shows the reason on its own line.
    if (failure.Kind == TUpdateFailureKind::Locked)
        return QStringLiteral("%1 du porte-monnaie de %2 a été refusée : ce porte-monnaie est en cours de modification sur un "
                              "autre poste (attente de %3 s dépassée). Réessayez dans un moment.\n(%4)")
            .arg(what, wallet)
            .arg(lockTimeout)
            .arg(failure.Reason);
    return QStringLiteral("%1 du porte-monnaie de %2 a été refusée :\n%3").arg(what, wallet, failure.Reason);
}

std::vector<std::uint32_t> ConflictRows(const std::vector<TUpdateFailure>& failures)
{
    std::vector<std::uint32_t> rows;
    // Only NotFound failures count as conflicts with another user's change.
    for (const TUpdateFailure& failure : failures)
        if (failure.Kind == TUpdateFailureKind::NotFound)
            rows.push_back(failure.Row);
    return rows;
}

QString RefusedMessage(const TClientDataSet& wallets, const std::vector<TUpdateFailure>& failures, int lockTimeout)
{
    QStringList lines;
    // One refusal keeps its full text. Several are counted, the first NamedInMessages (8) are
    // named on single lines, and 11 failures end with "… et 3 autre(s).".
    if (failures.size() == 1) {
        lines.append(DescribeRefusal(wallets, failures.front(), lockTimeout));
    } else {
        lines.append(QStringLiteral("%1 ont été refusés :").arg(Wallets(qint64(failures.size()))));
        for (size_t i = 0; i < failures.size() && i < NamedInMessages; ++i)
            lines.append(QStringLiteral("– ") + DescribeRefusal(wallets, failures[i], lockTimeout).replace(u'\n', u' '));
        if (failures.size() > NamedInMessages)
            lines.append(QStringLiteral("… et %1 autre(s).").arg(failures.size() - NamedInMessages));
    }
    QString text = QStringLiteral("Aucune modification n'a été enregistrée.\n\n%1\n\n"
                                  "Toutes les modifications restent en attente : corrigez-les, puis cliquez à nouveau sur « Valider ».")
                       .arg(lines.join(u'\n'));
    // The sentence on conflicts comes only when a NotFound failure is among them.
    if (!ConflictRows(failures).empty())
        text += QStringLiteral("\n\nLes porte-monnaie modifiés ou supprimés entre-temps par un autre utilisateur vont vous être "
                               "présentés un par un.");
    return text;
}

QString SettlementEvent(const TSettlement& settlement)
{
    // Only non-zero counts are named, in a fixed order.
    QStringList parts;
    if (settlement.Kept > 0)
        parts.append(QStringLiteral("%1 correction(s) gardée(s)").arg(settlement.Kept));
    if (settlement.Taken > 0)
        parts.append(QStringLiteral("%1 remplacée(s) par les valeurs actuelles").arg(settlement.Taken));
    if (settlement.Dropped > 0)
        parts.append(QStringLiteral("%1 abandonnée(s)").arg(settlement.Dropped));
    if (settlement.Left > 0)
        parts.append(QStringLiteral("%1 laissée(s) en attente telle(s) quelle(s)").arg(settlement.Left));
    if (settlement.Written > 0)
        parts.append(QStringLiteral("%1 déjà enregistrée(s) telle(s) que saisie(s)").arg(settlement.Written));
    return QStringLiteral("conflits : %1 ; cliquez sur « Valider » pour enregistrer").arg(parts.join(QStringLiteral(", ")));
}

// --- a commit whose answer was lost ------------------------------------------------------

TInDoubtVerdict JudgeCommitInDoubt(const TClientDataSet& wallets, const std::vector<TCurrentValues>& current, int modified,
                                   int deleted, const QString& engineText)
{
    int written = 0, notWritten = 0;
    QStringList others, lines;
    // Wallets with other values are all listed with what the database holds; written and unwritten
    // ones are named up to NamedInMessages in all.
    for (const TCurrentValues& now : current) {
        const TOutcome outcome = OutcomeOf(wallets, now);
        if (outcome == TOutcome::Written)
            ++written;
        else if (outcome == TOutcome::NotWritten)
            ++notWritten;
        if (outcome == TOutcome::Other)
            others.append(QStringLiteral("– %1 : %2").arg(DescribeWallet(wallets, now.Row), DescribeAmounts(wallets, now)));
        else if (lines.size() < qsizetype(NamedInMessages))
            lines.append(QStringLiteral("– %1 : %2").arg(DescribeWallet(wallets, now.Row),
                                                         outcome == TOutcome::Written
                                                             ? QStringLiteral("enregistré (%1)").arg(DescribeAmounts(wallets, now))
                                                             : QStringLiteral("non enregistré")));
    }
    TInDoubtVerdict verdict;
    // Every value read back is Written here; with no values read back, 0 equals 0 and the verdict
    // is AllWritten.
    if (written == int(current.size())) {
        verdict.Kind = TInDoubtVerdict::TKind::AllWritten;
        verdict.Message = QStringLiteral("La connexion à la base de données a été perdue pendant l'enregistrement, mais les "
                                         "corrections ont bien été enregistrées (%1).")
                              .arg(Counts(modified, deleted));
        return verdict;
    }
    // Detail and Event are left empty for AllWritten only.
    verdict.Detail = engineText;
    if (notWritten == int(current.size())) {
        verdict.Kind = TInDoubtVerdict::TKind::NoneWritten;
        verdict.Event = QStringLiteral("rien n'a été enregistré : connexion perdue");
        verdict.Message = QStringLiteral("La connexion à la base de données a été perdue pendant l'enregistrement. Rien n'a été "
                                         "enregistré : toutes les corrections restent en attente.");
        return verdict;
    }
    // neither all nor nothing: the operator must see what the database holds
    verdict.Kind = TInDoubtVerdict::TKind::Mixed;
    verdict.Event = QStringLiteral("issue de l'enregistrement incertaine : vérifiez les porte-monnaie");
    // The wallets with other values come first in the list, ahead of the capped named ones.
    verdict.Message = QStringLiteral("La connexion à la base de données a été perdue pendant l'enregistrement, et la base ne contient "
                                     "ni toutes les corrections ni aucune : %1 enregistrée(s), %2 non enregistrée(s), %3 avec "
                                     "d'autres valeurs. Toutes les corrections restent en attente ; voici ce que la base contient :\n%4")
                          .arg(written)
                          .arg(notWritten)
                          .arg(others.size())
                          .arg((others + lines).join(u'\n'));
    return verdict;
}

QString UnknownOutcomeMessage()
{
    return QStringLiteral("La connexion à la base de données a été perdue pendant l'enregistrement, et elle n'a pas pu "
                          "être rétablie : on ne sait pas si les corrections ont été enregistrées. Elles restent en "
                          "attente ; le prochain « Valider » relira d'abord la base, et ne réécrira pas celles qui y sont "
                          "déjà.");
}

// --- the window's own lines ----------------------------------------------------------------

QString StatusLine(bool loaded, int count, int modified, int deleted, const QString& event)
{
    // Without wallets, an event takes the place of the hint on how to begin.
    if (!loaded)
        return event.isEmpty() ? QStringLiteral("Aucun porte-monnaie chargé : choisissez les filtres, puis cliquez sur « Sélectionner ».")
                               : event;
    // piece by piece, as the counts: this line is said again at every typed cell
    QString text;
    // Room reserved ahead for the counts and fixed words plus the event.
    text.reserve(96 + event.size());
    text += Number(count);
    text += count > 1 ? QStringLiteral(" porte-monnaie chargés") : QStringLiteral(" porte-monnaie chargé");
    // The pending part appears only with changes pending, and its closing word agrees with their
    // total.
    if (modified + deleted > 0) {
        text += QStringLiteral(" — ");
        text += Counts(modified, deleted);
        text += modified + deleted > 1 ? QStringLiteral(", non validés") : QStringLiteral(", non validé");
    }
    if (!event.isEmpty()) {
        text += QStringLiteral(" — ");
        text += event;
    }
    return text;
}

QString ProgressLine(const TProgress& progress)
{
    // Whole seconds, truncated: 2,500 ms reads "2 s".
    const QString seconds = QStringLiteral("%1 s").arg(progress.ElapsedMs / 1000);
    switch (progress.Kind) {
    case TWorkWatch::TKind::Selecting:
        // Stopping wins over a silent server, which wins over the count of rows fetched.
        return progress.Stopping ? QStringLiteral("Arrêt de la sélection…")
               : progress.SilentMs > 0
                   ? QStringLiteral("Le serveur ne répond pas depuis %1 s : « Arrêter » abandonne la sélection.").arg(progress.SilentMs / 1000)
               : progress.RowsFetched > 0
                   ? QStringLiteral("Sélection en cours depuis %1 : %2 lus…").arg(seconds, Wallets(progress.RowsFetched))
                   : QStringLiteral("Sélection en cours depuis %1…").arg(seconds);
    case TWorkWatch::TKind::Saving:
        // The silence warning replaces the progress of statements run out of changes.
        return progress.SilentMs > 0 ? QStringLiteral("Le serveur ne répond pas depuis %1 s : « Arrêter » abandonne l'enregistrement "
                                                      "(rien ne sera enregistré).")
                                           .arg(progress.SilentMs / 1000)
                                     : QStringLiteral("Enregistrement en cours depuis %1 : %2 sur %3…")
                                           .arg(seconds, Number(progress.Statements), Wallets(progress.Changes));
    case TWorkWatch::TKind::Reading:
        // Statements holds the attempt here, so above 1 the reading is a retry.
        return progress.Statements > 1
                   ? QStringLiteral("La base de données ne répond pas : nouvel essai de lecture des porte-monnaie (essai %1, depuis %2) ; "
                                    "« Arrêter » abandonne.")
                         .arg(Number(progress.Statements), seconds)
                   : QStringLiteral("Lecture des porte-monnaie dans la base de données depuis %1…").arg(seconds);
    }
    // Only for a Kind outside the three cases.
    return {};
}

} // namespace WalletCorrections
