#pragma once

#include "reports/ReportDocument.h"

#include <QDate>
#include <QDateTime>
#include <QString>

struct TJournalReading;

/// What the record of corrections says about itself.
struct TCorrectionRecordContext {
    QDate First;
    QDate Last;
    /// The database whose corrections are recorded (compared without regard to case); empty:
    /// every database of the journal, each row then naming its own.
    QString Database;
    QDateTime When;
    QString WorkstationUser;
};

/// « Bordereau des corrections » : every committed correction that `reading` holds (a period
/// of the journal, TJournalReader::Period), oldest first: when, who, the wallet (name, first
/// name, badge, service, sub-service, year, term), each amount before → after and its
/// difference, deletions said so; the exact sums of the differences per amount, the number of
/// wallets, and lines for a date and a signature. The journal's damaged lines are counted and
/// placed at the top of the first page.
TReportDocument CorrectionRecord(const TJournalReading& reading, const TCorrectionRecordContext& context);
