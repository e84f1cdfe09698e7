// The journal read back: a period reads only its months, a wallet's history finds its lines
// among everyone's, and a damaged or half-written line is skipped and counted, never lost
// silently nor allowed to hide the lines around it. Every history is read with each way of
// scanning (widest vectors, SSE2, a line at a time), which must agree.
#include "testsupport/TestPrefix.h"
#include "data/Journal.h"
#include "data/JournalReader.h"
#include "platform/errors/Exception.h"
#include "platform/values/Bcd.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// History treats this database and the same text in other letter case as one, as the 14:30 record
// in historyOfAWallet shows.
const QString Base = QStringLiteral("serveur:C:\\Tervane\\database\\data.gdb");

QVariant Money(qint64 cents)
{
    // Cents at scale 2: -150 becomes -1,50 and 7 becomes 0,07.
    return QVariant::fromValue(TBcd(cents, 2));
}

// A deleted entry gets three null after values, because a deletion has no values after. The third
// amount is null before and 0,07 after otherwise, which reads "-→0,07".
TJournalEntry Wallet(qint32 id, const QString& nom, qint64 paidBefore, qint64 paidAfter, bool deleted = false)
{
    TJournalEntry e;
    e.WalletId = id;
    e.Nom = nom;
    e.Prenom = QStringLiteral("Éloïse");
    e.Service = QStringLiteral("Restauration");
    e.SousService = QStringLiteral("Forfait");
    e.Annee = 2025;
    e.Trimestre = 2;
    e.Badge = 4000 + id;
    e.Deleted = deleted;
    e.Before = {Money(-150), Money(paidBefore), QVariant()};
    e.After = deleted ? std::array<QVariant, 3>{} : std::array<QVariant, 3>{Money(-150), Money(paidAfter), Money(7)};
    return e;
}

TJournalContext At(const QDateTime& when, const QString& database = Base, const QString& user = QStringLiteral("compta"))
{
    // The database account is always "client".
    return {when, user, QStringLiteral("client"), database};
}

QDateTime Day(int year, int month, int day, int hour = 10, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Writes bytes without going through TJournal, to plant damaged lines or lines in the old format.
void AppendRaw(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Shows an invalid value as "-" and a TBcd through ToString, which gives decimal commas such as
// "12,50".
QString Text(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("-");
    if (v.metaType() == QMetaType::fromType<TBcd>())
        return v.value<TBcd>().ToString();
    return v.toString();
}

// Everything a record holds, to compare readings field by field.
QString Describe(const TJournalRecord& r)
{
    const TJournalEntry& e = r.Entry;
    QStringList parts{r.Context.When.toString(Qt::ISODate), r.Context.WorkstationUser, r.Context.DatabaseAccount, r.Context.Database,
                      QString::number(e.WalletId), e.Nom, e.Prenom, e.Service, e.SousService, Text(e.Annee), Text(e.Trimestre),
                      Text(e.Badge), e.Deleted ? QStringLiteral("suppression") : QStringLiteral("modification")};
    // Each amount is shown as before→after, for example "10,00→12,50".
    for (int a = 0; a < 3; ++a)
        parts << Text(e.Before[size_t(a)]) + QStringLiteral("→") + Text(e.After[size_t(a)]);
    return parts.join(u'|');
}

QStringList Describe(const QList<TJournalRecord>& records)
{
    QStringList out;
    for (const TJournalRecord& r : records)
        out.append(Describe(r));
    return out;
}

QStringList Ids(const QList<TJournalRecord>& records)
{
    QStringList out;
    for (const TJournalRecord& r : records)
        out.append(QString::number(r.Entry.WalletId));
    return out;
}

// Each entry is the file name alone with a 1-based line, for example "journal-2025-12.csv:1".
QStringList Places(const QList<TJournalDamage>& damaged)
{
    QStringList out;
    for (const TJournalDamage& d : damaged)
        out.append(QStringLiteral("%1:%2").arg(d.File).arg(d.Line));
    return out;
}

// The tests run every history with each of the three scan modes.
const QList<TJournalReader::TScan> Scans = {TJournalReader::TScan::Widest, TJournalReader::TScan::Sse2, TJournalReader::TScan::Lines};

QString ScanName(TJournalReader::TScan scan)
{
    switch (scan) {
    case TJournalReader::TScan::Widest: return QStringLiteral("widest vectors");
    case TJournalReader::TScan::Sse2: return QStringLiteral("SSE2");
    case TJournalReader::TScan::Lines: return QStringLiteral("a line at a time");
    }
    return {};
}

// The line TJournal writes for `entry` at `when`, without its line end.
QByteArray LineOf(const QDateTime& when, const TJournalEntry& entry)
{
    // A throwaway folder means the line is exactly what TJournal writes and nothing else.
    QTemporaryDir dir;
    const TJournal journal(dir.path());
    journal.Append(At(when), {entry});
    QFile f(journal.LocalFileFor(when.date()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Index 0 holds the byte order mark and the titles, and index 1 is the entry. chopped(1)
    // removes the '\r' left by splitting on '\n'.
    const QList<QByteArray> lines = f.readAll().split('\n');
    return lines.value(1).chopped(1);
}

} // namespace

class TestJournalReader : public QObject {
    Q_OBJECT
private slots:
    // UseScan and UseThreads are static settings shared by every reader. Resetting them after each
    // test keeps one test's choice from carrying into the next.
    void cleanup()
    {
        TJournalReader::UseScan(TJournalReader::TScan::Widest);
        TJournalReader::UseThreads(0);
    }

    void aPeriodReadsItsMonthsOnly()
    {
        QTemporaryDir dir;
        const TJournal journal(dir.path());
        // 30 January falls outside the period read below.
        journal.Append(At(Day(2026, 1, 30, 17)), {Wallet(1, QStringLiteral("AVANT"), 100, 200)});
        // The last second of 31 January must be included.
        journal.Append(At(Day(2026, 1, 31, 23, 59, 59)), {Wallet(2, QStringLiteral("DUPONT"), 1000, 1250), Wallet(3, QStringLiteral("MARTIN"), 5, 0, true)});
        // Midnight on 1 February must be included, and this line uses another database and another
        // user. The extreme amounts test that amounts come back exactly.
        journal.Append(At(Day(2026, 2, 1, 0, 0, 0), QStringLiteral("autre:D:\\base.gdb"), QStringLiteral("gestion")),
                       {Wallet(4, QStringLiteral("DURAND"), -99999999999999, 99999999999999)});
        // 2 February falls outside the period.
        journal.Append(At(Day(2026, 2, 2, 8)), {Wallet(5, QStringLiteral("APRES"), 1, 2)});
        // months the period does not need: one unreadable, one damaged
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("journal-2026-03.csv")));
        AppendRaw(dir.filePath(QStringLiteral("journal-2025-12.csv")), "n'importe quoi\r\n");

        const TJournalReader reader(dir.path());
        // Both end dates are included. Only the January and February files are opened, so the
        // March folder and the damaged December file are never touched.
        const TJournalReading reading = reader.Period(QDate(2026, 1, 31), QDate(2026, 2, 1));
        QCOMPARE(Places(reading.Damaged), QStringList());
        QCOMPARE(Describe(reading.Records),
                 (QStringList{
                     QStringLiteral("2026-01-31T23:59:59|compta|client|%1|2|DUPONT|Éloïse|Restauration|Forfait|2025|2|4002|modification|"
                                    "-1,50→-1,50|10,00→12,50|-→0,07").arg(Base),
                     QStringLiteral("2026-01-31T23:59:59|compta|client|%1|3|MARTIN|Éloïse|Restauration|Forfait|2025|2|4003|suppression|"
                                    "-1,50→-|0,05→-|-→-").arg(Base),
                     QStringLiteral("2026-02-01T00:00:00|gestion|client|autre:D:\\base.gdb|4|DURAND|Éloïse|Restauration|Forfait|2025|2|4004|"
                                    "modification|-1,50→-1,50|-999999999999,99→999999999999,99|-→0,07"),
                 }));
        // exact amounts, never rounded
        QCOMPARE(reading.Records[2].Entry.Before[1].value<TBcd>(), TBcd(-99999999999999, 2));

        // Records come back in the order they were written, oldest first.
        QCOMPARE(Ids(reader.Period(QDate(2026, 1, 1), QDate(2026, 2, 28)).Records), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(Ids(reader.Period(QDate(2026, 2, 2), QDate(2026, 2, 2)).Records), QStringList{"5"});
        // A start date after the end date gives no records and raises no error.
        QCOMPARE(reader.Period(QDate(2026, 2, 2), QDate(2026, 1, 1)).Records.size(), 0);
        QCOMPARE(reader.Period(QDate(2024, 1, 1), QDate(2024, 12, 31)).Records.size(), 0);
        QCOMPARE(Places(reader.Period(QDate(2025, 12, 1), QDate(2026, 1, 30)).Damaged), QStringList{"journal-2025-12.csv:1"});
        // a month that cannot be read is an error, not an empty month, whichever thread reads it
        try {
            // Reaching March makes the reader open the folder named like a month file, which must
            // throw.
            reader.Period(QDate(2026, 1, 1), QDate(2026, 3, 31));
            QFAIL("an unreadable month was read");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().startsWith(QStringLiteral("Impossible de lire le journal ")) && e.Message().contains(QStringLiteral("journal-2026-03.csv")),
                     qPrintable(e.Message()));
        }
        // no folder: no correction
        QCOMPARE(TJournalReader(dir.filePath(QStringLiteral("absent"))).Period(QDate(2026, 1, 1), QDate(2026, 12, 31)).Records.size(), 0);
    }

    void historyOfAWallet()
    {
        QTemporaryDir dir;
        const TJournal journal(dir.path());
        journal.Append(At(Day(2025, 12, 5, 9)), {Wallet(41, QStringLiteral("AUTRE"), 0, 1), Wallet(42, QStringLiteral("DUPONT"), 1000, 1100)});
        // the same wallet number in another database is another wallet
        journal.Append(At(Day(2026, 1, 3), QStringLiteral("autre:C:\\base.gdb")), {Wallet(42, QStringLiteral("ETRANGER"), 5, 6)});
        // The database appears here in other letter case but still counts as Base. Wallets 420 and
        // 4 share digits with 42 and must not be mistaken for it.
        journal.Append(At(Day(2026, 1, 20, 14, 30), QStringLiteral("SERVEUR:c:\\tervane\\DATABASE\\data.gdb"), QStringLiteral("direction")),
                       {Wallet(420, QStringLiteral("VOISIN"), 1, 2), Wallet(42, QStringLiteral("DUPONT"), 1100, 1350), Wallet(4, QStringLiteral("V"), 1, 2)});
        journal.Append(At(Day(2026, 2, 2, 11)), {Wallet(44, QStringLiteral("PARTI"), 300, 250)});
        // Wallet 44 is modified and then deleted, in two separate commits.
        journal.Append(At(Day(2026, 2, 2, 11, 5)), {Wallet(42, QStringLiteral("DUPONT"), 1350, -20), Wallet(44, QStringLiteral("PARTI"), 250, 250, true)});
        const TJournalReader reader(dir.path());
        for (const TJournalReader::TScan scan : Scans) {
            TJournalReader::UseScan(scan);
            // History runs across month files and returns the newest record first: February, then
            // January, then December.
            const TJournalReading three = reader.History(42, Base);
            QVERIFY2(three.Damaged.isEmpty(), qPrintable(ScanName(scan)));
            // The database text is kept as it was written, even when it matched in other letter
            // case.
            QCOMPARE(Describe(three.Records),
                     (QStringList{
                         QStringLiteral("2026-02-02T11:05:00|compta|client|%1|42|DUPONT|Éloïse|Restauration|Forfait|2025|2|4042|modification|"
                                        "-1,50→-1,50|13,50→-0,20|-→0,07").arg(Base),
                         QStringLiteral("2026-01-20T14:30:00|direction|client|SERVEUR:c:\\tervane\\DATABASE\\data.gdb|42|DUPONT|Éloïse|Restauration|"
                                        "Forfait|2025|2|4042|modification|-1,50→-1,50|11,00→13,50|-→0,07"),
                         QStringLiteral("2025-12-05T09:00:00|compta|client|%1|42|DUPONT|Éloïse|Restauration|Forfait|2025|2|4042|modification|"
                                        "-1,50→-1,50|10,00→11,00|-→0,07").arg(Base),
                     }));

            const TJournalReading never = reader.History(43, Base);
            QCOMPARE(never.Records.size(), 0);
            QCOMPARE(never.Damaged.size(), 0);

            // The newest record is the deletion: 2,50 before and no value after.
            const TJournalReading deleted = reader.History(44, Base);
            QCOMPARE(deleted.Records.size(), 2);
            QVERIFY(deleted.Records[0].Entry.Deleted);
            QCOMPARE(deleted.Records[0].Entry.Before[1].value<TBcd>(), TBcd(250, 2));
            QVERIFY(!deleted.Records[0].Entry.After[1].isValid());
            QVERIFY(!deleted.Records[1].Entry.Deleted);

            // With the other database only the ETRANGER line matches, although the wallet number
            // is the same.
            QCOMPARE(Ids(reader.History(42, QStringLiteral("autre:C:\\base.gdb")).Records), QStringList{"42"});
            // Wallet 4 matches only its own line, not 42, 420 or 44.
            QCOMPARE(Ids(reader.History(4, Base).Records), QStringList{"4"});
        }
        QCOMPARE(TJournalReader(dir.filePath(QStringLiteral("absent"))).History(42, Base).Records.size(), 0);
    }

    void damagedLinesAreSkippedAndCounted_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<bool>("atTheEnd");
        // counted says whether a reading reports the line as damaged; blank lines and repeated
        // titles are not reported.
        QTest::addColumn<bool>("counted");
        QTest::addColumn<bool>("walletReadable");

        const QDateTime when = Day(2026, 1, 13, 10);
        // The good line comes from the real writer. The checks below make sure the substitutions
        // will find their targets.
        const QByteArray good = LineOf(when, Wallet(7, QStringLiteral("DUPONT"), 1000, 1250));
        QVERIFY(good.contains(";7;DUPONT;"));
        QVERIFY(good.contains(";12,50;"));
        // replace changes every occurrence of `from`, and the added CRLF ends the damaged line.
        const auto edited = [&](const char* from, const QByteArray& to) {
            QByteArray line = good;
            return line.replace(from, to) + "\r\n";
        };
        // row: the bytes between wallet 1's line and wallets 2 and 3 (or after them);
        // walletReadable: the damaged line is known to be wallet 7's
        QTest::newRow("an amount that is not one") << edited(";12,50;", ";12,5O;") << false << true << true;
        // Amounts are kept at two decimals, so a third decimal makes the line damaged.
        QTest::newRow("an amount with three decimals") << edited(";12,50;", ";12,505;") << false << true << true;
        QTest::newRow("a field missing") << edited(";DUPONT;", ";") << false << true << true;
        QTest::newRow("a field too many") << edited(";DUPONT;", ";DUPONT;JEAN;") << false << true << true;
        QTest::newRow("no such operation") << edited(";modification;", ";modifcation;") << false << true << true;
        // Marking the line as a deletion while it still holds after values makes it invalid.
        QTest::newRow("a deletion with values after") << edited(";modification;", ";suppression;") << false << true << true;
        QTest::newRow("text that is not UTF-8") << edited("DUPONT", "DUP\xC3\x28NT") << false << true << true;
        QTest::newRow("no such day") << edited("13/01/2026", "31/02/2026") << false << true << true;
        // The wallet field cannot be read, so nothing tells whose line this is.
        QTest::newRow("a wallet that is no number") << edited(";7;", ";7a;") << false << true << false;
        QTest::newRow("garbage") << QByteArray("\x01\x02 ; n'importe quoi\r\n") << false << true << false;
        // The open quote must not pull the following lines into this one: wallets 2 to 5 must
        // still be read.
        QTest::newRow("a quote that does not close") << edited(";DUPONT;", ";\"DUP;") << false << true << true;
        QTest::newRow("cut short, and the next append on the same line") << good.left(good.indexOf(";DUPONT;") + 4) << false << true << true;
        QTest::newRow("cut short in a quoted name, and the next append") << good.left(good.indexOf(";DUPONT;") + 1) + "\"D'AR" << false << true << true;
        // The cut falls right after the separator before the wallet, so the wallet is unknown.
        QTest::newRow("cut short in the wallet, and the next append") << good.left(good.indexOf(";7;") + 1) << false << true << false;
        QTest::newRow("cut short in the date, and the next append") << good.left(6) << false << true << false;
        // These rows go after every good line rather than between wallet 1 and the rest.
        QTest::newRow("half-written last line") << good.left(good.size() - 9) << true << true << true;
        QTest::newRow("half-written line ending in a separator") << good.left(good.indexOf(";12,50;") + 1) << true << true << true;
        // a blank line or the titles again are no damage
        QTest::newRow("blank line") << QByteArray("\r\n") << false << false << false;
        // The title line written out again is not damage.
        QTest::newRow("titles again") << TJournal::Titles().join(u';').toUtf8() + "\r\n" << false << false << false;
    }

    void damagedLinesAreSkippedAndCounted()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(bool, atTheEnd);
        QFETCH(bool, counted);
        QFETCH(bool, walletReadable);

        QTemporaryDir dir;
        const TJournal journal(dir.path());
        const QDateTime when = Day(2026, 1, 13, 10);
        journal.Append(At(when), {Wallet(1, QStringLiteral("PREMIER"), 1, 2)});
        const QString file = journal.LocalFileFor(when.date());
        const QList<TJournalEntry> next{Wallet(2, QStringLiteral("SECOND"), 1, 2), Wallet(3, QStringLiteral("TROISIÈME"), 3, 4),
                                        Wallet(4, QStringLiteral("QUATRIÈME"), 5, 6), Wallet(5, QStringLiteral("CINQUIÈME"), 7, 8)};
        if (atTheEnd) {
            journal.Append(At(when), next);
            AppendRaw(file, damaged);
        } else {
            // the next append: on its own line, or behind the cut on the same one
            AppendRaw(file, damaged);
            // No CRLF ends some damaged rows, so the next append's bytes follow them directly.
            // Wallets 2 to 5 must still be found.
            journal.Append(At(when), next);
        }
        const int damagedLine = atTheEnd ? 7 : 3;
        const QStringList expected = counted ? QStringList{QStringLiteral("journal-2026-01.csv:%1").arg(damagedLine)} : QStringList();

        const TJournalReader reader(dir.path());
        // The day's reading keeps all five good wallets whatever the damage is.
        const TJournalReading period = reader.Period(QDate(2026, 1, 13), QDate(2026, 1, 13));
        QCOMPARE(Ids(period.Records), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(Places(period.Damaged), expected);
        // a period that holds none of it: a damaged line of a readable other day is not counted
        QCOMPARE(reader.Period(QDate(2026, 1, 14), QDate(2026, 1, 31)).Records.size(), 0);

        for (const TJournalReader::TScan scan : Scans) {
            TJournalReader::UseScan(scan);
            const QString how = ScanName(scan);
            const TJournalReading second = reader.History(2, Base);
            QVERIFY2(Ids(second.Records) == QStringList{"2"}, qPrintable(how));
            // another wallet's damaged line concerns wallet 2 only when its wallet cannot be read
            QVERIFY2(Places(second.Damaged) == (walletReadable ? QStringList() : expected), qPrintable(how + u':' + Places(second.Damaged).join(u',')));
            QVERIFY2(Ids(reader.History(3, Base).Records) == QStringList{"3"}, qPrintable(how));
            // Wallet 7's only line is damaged, so its history has no record. The damage is still
            // reported to that history, whether or not the wallet could be read from it.
            const TJournalReading seventh = reader.History(7, Base);
            QVERIFY2(seventh.Records.isEmpty(), qPrintable(how));
            QVERIFY2(Places(seventh.Damaged) == expected, qPrintable(how + u':' + Places(seventh.Damaged).join(u',')));
        }
    }

    void linesWithoutBadgeAreRead()
    {
        // a file begun before the badge was journalled, appended to since
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("journal-2025-06.csv"));
        // The file begins with the titles that have no badge column. Its line ends with the two
        // empty fields of the third amount and has no badge field.
        AppendRaw(file, "\xEF\xBB\xBF" + TJournal::TitlesWithoutBadge().join(u';').toUtf8() + "\r\n"
                            "02/06/2025;08:00:00;compta;client;base;9;ANCIEN;Léa;Restauration;Ticket;2025;3;modification;;;1,00;2,00;;\r\n");
        const TJournal journal(dir.path());
        // This append goes into the old-format file, yet its line comes back with badge 4009.
        journal.Append({Day(2025, 6, 3), QStringLiteral("compta"), QStringLiteral("client"), QStringLiteral("base")},
                       {Wallet(9, QStringLiteral("ANCIEN"), 200, 300)});
        const TJournalReader reader(dir.path());
        const TJournalReading reading = reader.Period(QDate(2025, 6, 1), QDate(2025, 6, 30));
        QCOMPARE(reading.Damaged.size(), 0);
        QCOMPARE(reading.Records.size(), 2);
        QVERIFY(!reading.Records[0].Entry.Badge.isValid());
        QCOMPARE(reading.Records[0].Entry.Prenom, QStringLiteral("Léa"));
        QCOMPARE(reading.Records[1].Entry.Badge.toInt(), 4009);
        // "BASE" matches the "base" of both lines without regard to letter case.
        QCOMPARE(reader.History(9, QStringLiteral("BASE")).Records.size(), 2);

        // in a file begun with the badge, a line without it has lost a field
        const QString recent = dir.filePath(QStringLiteral("journal-2025-07.csv"));
        journal.Append({Day(2025, 7, 1), QStringLiteral("compta"), QStringLiteral("client"), QStringLiteral("base")}, {Wallet(9, QStringLiteral("X"), 1, 2)});
        AppendRaw(recent, "02/07/2025;08:00:00;compta;client;base;9;ANCIEN;Léa;Restauration;Ticket;2025;3;modification;;;1,00;2,00;;\r\n");
        QCOMPARE(Places(reader.Period(QDate(2025, 7, 1), QDate(2025, 7, 31)).Damaged), QStringList{"journal-2025-07.csv:3"});
    }

    void quotedFieldsAndLineBreaks()
    {
        QTemporaryDir dir;
        const TJournal journal(dir.path());
        const QDateTime when = Day(2026, 5, 4, 16, 45);
        TJournalEntry twoLines = Wallet(12, QStringLiteral("D'ARCY; \"Jo\""), 1, 2);
        // The CRLF inside the first name has to survive quoting and reading back.
        twoLines.Prenom = QStringLiteral("Anne\r\nMarie");
        journal.Append(At(when), {Wallet(11, QStringLiteral("AVANT"), 1, 2), twoLines, Wallet(13, QStringLiteral("APRÈS"), 3, 4)});
        // a workstation user and a database that must be quoted
        journal.Append({when.addSecs(60), QStringLiteral("poste;3"), QStringLiteral("client"), QStringLiteral("C:\\Base \"test\".gdb")},
                       {Wallet(12, QStringLiteral("D'ARCY; \"Jo\""), 2, 5)});
        AppendRaw(journal.LocalFileFor(when.date()), "pas une ligne\r\n");
        const TJournalReader reader(dir.path());
        // Counting lines: the titles are 1, wallet 11 is 2, wallet 12 spans 3 and 4, wallet 13 is
        // 5, the second append is 6, and the planted text is 7.
        const TJournalReading period = reader.Period(when.date(), when.date());
        QCOMPARE(Ids(period.Records), (QStringList{"11", "12", "13", "12"}));
        QCOMPARE(period.Records[1].Entry.Nom, QStringLiteral("D'ARCY; \"Jo\""));
        QCOMPARE(period.Records[1].Entry.Prenom, QStringLiteral("Anne\r\nMarie"));
        QCOMPARE(period.Records[3].Context.WorkstationUser, QStringLiteral("poste;3"));
        // lines are counted as a text editor shows them: the name on two lines counts twice
        QCOMPARE(Places(period.Damaged), QStringList{"journal-2026-05.csv:7"});
        for (const TJournalReader::TScan scan : Scans) {
            TJournalReader::UseScan(scan);
            QCOMPARE(Ids(reader.History(13, Base).Records), QStringList{"13"});
            // In Base, wallet 12 has only the first append. The second append belongs to the
            // quoted database, which matches in lower case.
            QCOMPARE(Describe(reader.History(12, Base).Records), QStringList{Describe(period.Records[1])});
            QCOMPARE(Describe(reader.History(12, QStringLiteral("c:\\base \"TEST\".gdb")).Records), QStringList{Describe(period.Records[3])});
        }
    }

    void historyAgreesWithAFullReading()
    {
        // a few months of commits from three workstations, one of them on a database whose
        // name is longer than the vectors, with names that must be quoted, damaged lines here
        // and there, and more than one piece of reading per file
        QTemporaryDir dir;
        const TJournal journal(dir.path());
        // The fixed seed writes the same journal on every run.
        QRandomGenerator random(20260513);
        const QStringList databases{Base, QStringLiteral("cantine-lycee-jules-verne.academie.example:D:\\Tervane\\Donnees\\Bases de donnees\\"
                                                         "Restauration scolaire\\Annee 2025-2026\\DATA_PRINCIPALE.GDB"),
                                    QStringLiteral("C:\\Tervane\\data.gdb")};
        const QStringList users{QStringLiteral("compta"), QStringLiteral("intendance"), QStringLiteral("x")};
        const QStringList names{QStringLiteral("DUPONT"), QStringLiteral("D'ARCY; \"Jo\""), QStringLiteral("LE\nGALL"), QStringLiteral("ÉMILE"),
                                QStringLiteral("MARTIN-DUBOIS DE LA FONTAINE DES PRÉS ET DU BOIS")};
        QDateTime when = Day(2025, 11, 20, 7);
        // the wallets written right after a damaged line, the first ones a scan could lose
        QList<qint32> ids{1, 7, 12, 99, 123, 250, 399};
        bool afterDamage = false;
        for (int commit = 0; commit < 300; ++commit) {
            // The gap between commits is 1 to 119999 seconds, about 60000 on average. Over 300
            // commits that spans roughly 200 days, and so several month files.
            when = when.addSecs(random.bounded(1, 120000));
            const int station = int(random.bounded(3));
            QList<TJournalEntry> entries;
            // bounded excludes its upper limit, so each commit has 1 to 119 entries. That is about
            // 60 on average, or some 18000 over 300 commits, comfortably above the 15000 checked
            // below.
            for (int i = 0, n = int(random.bounded(1, 120)); i < n; ++i) {
                const qint32 id = qint32(random.bounded(1, 400));
                TJournalEntry e = Wallet(id, names[int(random.bounded(names.size()))], random.bounded(-100000, 100000), random.bounded(-100000, 100000),
                                         random.bounded(20) == 0);
                // Every fifth entry on average loses its badge, and every twentieth is a deletion.
                if (random.bounded(5) == 0)
                    e.Badge = QVariant();
                entries.append(e);
            }
            if (afterDamage)
                ids.append(entries.first().WalletId);
            journal.Append(At(when, databases[station], users[station]), entries);
            // Damage follows commits 5, 28, 51 and so on. It is either a whole junk line or a line
            // with no line end.
            afterDamage = commit % 23 == 5;
            if (afterDamage)
                AppendRaw(journal.LocalFileFor(when.date()), random.bounded(2) ? QByteArray("abîmé\r\n")
                                                                               : QByteArray("01/01/2026;00:00:00;compta;client;x;12;cut"));
        }
        const TJournalReader reader(dir.path());
        QVERIFY(reader.Files().size() >= 3);
        const TJournalReading all = reader.Period(QDate(2025, 1, 1), QDate(2027, 12, 31));
        QVERIFY(all.Records.size() > 15000);
        QVERIFY(!all.Damaged.isEmpty());
        for (const TJournalReader::TScan scan : Scans) {
            TJournalReader::UseScan(scan);
            // one thread, and more threads than files for some
            TJournalReader::UseThreads(scan == TJournalReader::TScan::Lines ? 1 : 4);
            for (const qint32 id : std::as_const(ids)) {
                for (const QString& database : databases) {
                    QStringList expected;
                    // prepend gives newest first, the order History returns, so both lists compare
                    // directly.
                    for (const TJournalRecord& r : all.Records)
                        if (r.Entry.WalletId == id && r.Context.Database == database)
                            expected.prepend(Describe(r));
                    const TJournalReading history = reader.History(id, database);
                    QVERIFY2(Describe(history.Records) == expected,
                             qPrintable(QStringLiteral("%1, wallet %2 of %3: %4 found, %5 expected").arg(ScanName(scan)).arg(id).arg(database)
                                            .arg(history.Records.size()).arg(expected.size())));
                    // Any damage a history reports must also appear in the full reading.
                    for (const TJournalDamage& d : history.Damaged)
                        QVERIFY2(Places(all.Damaged).contains(Places({d}).first()),
                                 qPrintable(ScanName(scan) + u' ' + Places({d}).first() + QStringLiteral(" not in ") + Places(all.Damaged).join(u' ')));
                }
            }
        }
    }
};

TERVANE_TEST_MAIN(TestJournalReader)
#include "tst_journal_reader.moc"
