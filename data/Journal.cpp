#include "data/Journal.h"

#include "platform/errors/Exception.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/text/Csv.h"
#include "platform/values/Bcd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Amount(const QVariant& value)
{
    return value.isValid() && value.metaType() == QMetaType::fromType<TBcd>() ? value.value<TBcd>().ToString(u',') : QString();
}

QString Integer(const QVariant& value)
{
    return value.isValid() ? QString::number(value.toLongLong()) : QString();
}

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
    throw Exception(QStringLiteral("Impossible d'écrire le journal %1 : %2").arg(file, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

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

QString TJournal::WorkstationUser()
{
    if (const passwd* account = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(account->pw_name);
    return QString::number(::geteuid());
}

void TJournal::Append(const TJournalContext& context, const QList<TJournalEntry>& entries) const
{
    if (entries.isEmpty())
        return;
    const QString path = LocalFileFor(context.When.date());
    errno = 0;
    if (!QDir().mkpath(LocalFolder())) {
        const QFileInfo folder(LocalFolder());
        Failed(path, folder.exists() && !folder.isDir() ? ENOTDIR : errno ? errno : EACCES);
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0)
        Failed(path, errno);
    struct stat before;
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        Failed(path, error);
    }

    QByteArray block;
    if (before.st_size == 0) {
        block.append(Csv::ByteOrderMark.data(), qsizetype(Csv::ByteOrderMark.size()));
        AppendLine(block, Titles());
    }
    const QString date = context.When.toString(QStringLiteral("dd/MM/yyyy"));
    const QString time = context.When.toString(QStringLiteral("HH:mm:ss"));
    for (const TJournalEntry& e : entries) {
        AppendLine(block, {date, time, context.WorkstationUser, context.DatabaseAccount, context.Database, QString::number(e.WalletId),
                           e.Nom, e.Prenom, e.Service, e.SousService, Integer(e.Annee), Integer(e.Trimestre),
                           e.Deleted ? QStringLiteral("suppression") : QStringLiteral("modification"), Amount(e.Before[0]),
                           e.Deleted ? QString() : Amount(e.After[0]), Amount(e.Before[1]), e.Deleted ? QString() : Amount(e.After[1]),
                           Amount(e.Before[2]), e.Deleted ? QString() : Amount(e.After[2]), Integer(e.Badge)});
    }

    // one write for the whole block, so that two workstations' lines do not interleave
    qsizetype done = 0;
    int error = 0;
    while (done < block.size()) {
        const ssize_t n = ::write(fd, block.constData() + done, size_t(block.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0 && done > 0) {
        // a half-written line would corrupt the file: take back what this append wrote, unless
        // another workstation has appended since
        struct stat now;
        if (::fstat(fd, &now) == 0 && now.st_size == before.st_size + done)
            ::ftruncate(fd, before.st_size);
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        Failed(path, error);
}
