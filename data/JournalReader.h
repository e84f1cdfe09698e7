#pragma once

#include "data/Journal.h"

#include <QDate>
#include <QList>
#include <QString>

/// A correction read back from the journal: the commit's context and the wallet's entry.
struct TJournalRecord {
    TJournalContext Context;
    TJournalEntry Entry;
};

/// A line of the journal that could not be read: damaged, or half-written by an append that
/// never finished. `Line` counts from 1, the line of titles included.
struct TJournalDamage {
    QString File;
    qint64 Line = 0;
};

/// What a reading found: the corrections, and every line it had to skip.
struct TJournalReading {
    QList<TJournalRecord> Records;
    QList<TJournalDamage> Damaged;
};

/// Reads the journal that TJournal writes. A line that cannot be read whole (a field missing
/// or too many, a date, an amount or an operation that is not one, text that is not UTF-8, a
/// quote left open, a last line without its end) is skipped and listed in Damaged, never
/// dropped silently; when an append was cut short and the next one went on on the same line,
/// the complete line behind the cut is still read. Lines of titles and blank lines are passed
/// over. Lines written before the badge was journalled are read as well (their badge is null).
class TJournalReader {
public:
    /// `folder`: a Windows path of the suite (C:\Tervane\Journal) or a local path.
    explicit TJournalReader(QString folder) : FFolder(std::move(folder)) {}

    QString LocalFolder() const;

    /// Every correction committed from `first` to `last`, both days included, oldest first.
    /// Only the files of those months are read. A damaged line is listed unless its date is
    /// readable and outside the period. A missing folder or month is no correction. Raises
    /// Exception naming the file when one exists but cannot be read.
    TJournalReading Period(QDate first, QDate last) const;

    /// Every correction of wallet `walletId` of the database `database` (compared without
    /// regard to case, as Windows names are), newest first, from every month's file. A
    /// damaged line is listed unless its wallet is readable and another one. Fast on a year of
    /// journals: a line's wallet is looked at before anything else of it is decoded, and the
    /// month files are read side by side on the processor's cores.
    TJournalReading History(qint32 walletId, const QString& database) const;

    /// The month files of the folder, oldest first, as local paths.
    QStringList Files() const;

    /// How the history scans: with the widest vectors the processor has (the default), with
    /// SSE2 only, or a line at a time; and on how many threads the files are read (0, the
    /// default: as many as the processor runs at once). For the tests and the benchmark,
    /// which compare them.
    enum class TScan { Widest, Sse2, Lines };
    static void UseScan(TScan scan);
    static void UseThreads(int threads);

private:
    QString FFolder;
};
