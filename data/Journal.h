#pragma once

#include "platform/errors/Exception.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>

/// The journal could not be written; the message names the file and the system's reason.
class EJournalError : public Exception {
public:
    EJournalError(const QString& file, const QString& reason);
};

/// One wallet written by a commit, as the journal records it.
struct TJournalEntry {
    qint32 WalletId = 0;
    QString Nom;
    QString Prenom;
    QString Service;
    QString SousService;
    QVariant Annee;
    QVariant Trimestre;
    /// The individual's badge number, or invalid for none.
    QVariant Badge;
    bool Deleted = false;
    /// SOLDE_ANTERIEUR, PAYE, CONSOMME: TBcd, or invalid for null.
    std::array<QVariant, 3> Before;
    std::array<QVariant, 3> After;
};

/// Who wrote, where, and when: the same for every entry of one commit.
struct TJournalContext {
    QDateTime When;
    QString WorkstationUser;
    QString DatabaseAccount;
    QString Database;
};

/// The journal of committed corrections: one file a month (journal-AAAA-MM.csv) in a folder of
/// the suite, in the export's dialect, one line per wallet written. Files are only ever
/// appended to, never rewritten, and every append reaches the disk before Append returns. No
/// password is ever written. Two workstations appending to the same file on a local disk do not
/// interleave their lines (one write each); on a network share that depends on the share. The
/// badge came last, after the amounts: lines written before it have one field less, and
/// TJournalReader reads both.
class TJournal {
public:
    /// `folder`: a Windows path of the suite (C:\Tervane\Journal) or a local path.
    explicit TJournal(QString folder) : FFolder(std::move(folder)) {}

    /// The folder and file that entries of `date` go to, as local paths.
    QString LocalFolder() const;
    QString LocalFileFor(QDate date) const;
    /// Appends one line per entry to the file of the context's month, creating the folder and
    /// the file (with its line of titles) when missing. Raises EJournalError naming the file
    /// and the system's reason when it cannot; a line is then never left half-written.
    void Append(const TJournalContext& context, const QList<TJournalEntry>& entries) const;

    /// The column titles, in order.
    static QStringList Titles();
    /// What opens a file of the journal's dialect: the byte-order mark and the line of titles.
    static QByteArray Opening();
    /// The lines of `entries` in the journal's dialect, for the journal or another file that
    /// is read the same way (the archive of abandoned corrections).
    static QByteArray Lines(const TJournalContext& context, const QList<TJournalEntry>& entries);
    /// The titles of the files written before the badge was journalled.
    static QStringList TitlesWithoutBadge();
    /// The login name of the person at this workstation.
    static QString WorkstationUser();

private:
    QString FFolder;
};
