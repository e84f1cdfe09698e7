/*
 * Writes the journal of committed corrections as monthly CSV files in the dialect of the Csv
 * helpers. Lines builds one line per entry from the commit's context and the entry's fields, in
 * the order of Titles(). Append sends the whole block to LocalFiles::Append, with Opening() as
 * what begins a new file. Every failure becomes an EJournalError naming the file.
 */
#include "data/Journal.h"

#include "platform/paths/LocalFiles.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/text/Csv.h"
#include "platform/values/Bcd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

// Only a TBcd gives text, written with a comma as decimal mark; an invalid or other value gives an
// empty field, which is how a null is written.
QString Amount(const QVariant& value)
{
    return value.isValid() && value.metaType() == QMetaType::fromType<TBcd>() ? value.value<TBcd>().ToString(u',') : QString();
}

// An invalid variant, as for a missing year, quarter or badge, gives an empty field rather than 0.
QString Integer(const QVariant& value)
{
    return value.isValid() ? QString::number(value.toLongLong()) : QString();
}

// Each field is escaped by Csv::AppendField from its UTF-8 bytes, so names with accents,
// separators or quotes survive the round trip.
void AppendLine(QByteArray& out, const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.append(Csv::Separator);
        const QByteArray utf8 = fields[i].toUtf8();
        Csv::AppendField(out, std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    out.append(Csv::LineEnd.data(), qsizetype(Csv::LineEnd.size()));
}

[[noreturn]] void Failed(const QString& file, int error)
{
    throw EJournalError(file, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

EJournalError::EJournalError(const QString& file, const QString& reason)
    : Exception(QStringLiteral("Impossible d'écrire le journal %1 : %2").arg(file, reason))
{
}

QString TJournal::LocalFolder() const
{
    return WindowsPaths::ToLocal(FFolder);
}

QString TJournal::LocalFileFor(QDate date) const
{
    return LocalFolder() + QStringLiteral("/journal-%1.csv").arg(date.toString(QStringLiteral("yyyy-MM")));
}

QStringList TJournal::Titles()
{
    return TitlesWithoutBadge() << QStringLiteral("Badge");
}

QStringList TJournal::TitlesWithoutBadge()
{
    return {QStringLiteral("Date"), QStringLiteral("Heure"), QStringLiteral("Utilisateur du poste"), QStringLiteral("Compte de la base"),
            QStringLiteral("Base de données"), QStringLiteral("ID porte-monnaie"), QStringLiteral("NOM"), QStringLiteral("PRENOM"),
            QStringLiteral("Service"), QStringLiteral("Sous-service"), QStringLiteral("Année"), QStringLiteral("Trimestre"),
            QStringLiteral("Opération"), QStringLiteral("Solde antérieur avant"), QStringLiteral("Solde antérieur après"),
            QStringLiteral("Payé avant"), QStringLiteral("Payé après"), QStringLiteral("Consommé avant"), QStringLiteral("Consommé après")};
}

QByteArray TJournal::Opening()
{
    QByteArray opening(Csv::ByteOrderMark.data(), qsizetype(Csv::ByteOrderMark.size()));
    AppendLine(opening, Titles());
    return opening;
}

QByteArray TJournal::Lines(const TJournalContext& context, const QList<TJournalEntry>& entries)
{
    QByteArray lines;
    // Formatted once: every line of one append carries the same date and time.
    const QString date = context.When.toString(QStringLiteral("dd/MM/yyyy"));
    const QString time = context.When.toString(QStringLiteral("HH:mm:ss"));
    for (const TJournalEntry& e : entries) {
        // The order must match Titles(). The amounts alternate before and after for each of the
        // three balances, and a deleted wallet leaves its after fields empty.
        AppendLine(lines, {date, time, context.WorkstationUser, context.DatabaseAccount, context.Database, QString::number(e.WalletId),
                           e.Nom, e.Prenom, e.Service, e.SousService, Integer(e.Annee), Integer(e.Trimestre),
                           e.Deleted ? QStringLiteral("suppression") : QStringLiteral("modification"), Amount(e.Before[0]),
                           e.Deleted ? QString() : Amount(e.After[0]), Amount(e.Before[1]), e.Deleted ? QString() : Amount(e.After[1]),
                           Amount(e.Before[2]), e.Deleted ? QString() : Amount(e.After[2]), Integer(e.Badge)});
    }
    return lines;
}

QString TJournal::WorkstationUser()
{
    // Falls back to the numeric user id when the system has no account entry for it.
    if (const passwd* account = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(account->pw_name);
    return QString::number(::geteuid());
}

void TJournal::Append(const TJournalContext& context, const QList<TJournalEntry>& entries) const
{
    // Nothing to write: neither the folder nor the file is created.
    if (entries.isEmpty())
        return;
    const QString path = LocalFileFor(context.When.date());
    // Cleared so that a failure of mkpath which sets no errno is not reported with a stale one.
    errno = 0;
    if (!QDir().mkpath(LocalFolder())) {
        const QFileInfo folder(LocalFolder());
        // A file standing where the folder should be gives ENOTDIR; otherwise errno, or EACCES
        // when errno is still 0.
        Failed(path, folder.exists() && !folder.isDir() ? ENOTDIR : errno ? errno : EACCES);
    }
    QByteArray block;
    block += Lines(context, entries);
    QString reason;
    // The block goes in one call, with the opening used only when the file is new.
    if (!LocalFiles::Append(path, Opening(), block, &reason))
        throw EJournalError(path, reason);
}
