// The journal of committed corrections: appended to, never rewritten, one file a month, and a
// failed append leaves no half line.
#include "testsupport/FullDisk.h"
#include "testsupport/TestPrefix.h"
#include "data/Journal.h"
#include "platform/errors/Exception.h"
#include "platform/text/Csv.h"
#include "platform/values/Bcd.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

// Builds an entry whose name holds a separator and quotes, so the writer has to quote it. Amounts
// are cents at scale 2, so 1000 is written as "10,00". Wallet 8 gets a null badge and every other
// wallet gets 4000 + id, for example 4007.
TJournalEntry Entry(qint32 id, bool deleted, qint64 paidBefore, qint64 paidAfter)
{
    TJournalEntry e;
    e.WalletId = id;
    e.Nom = QStringLiteral("D'ARCY; \"Jo\"");
    e.Prenom = QStringLiteral("Éloïse");
    e.Service = QStringLiteral("Restauration");
    e.SousService = QStringLiteral("Forfait");
    e.Annee = 2004;
    e.Trimestre = 2;
    e.Badge = id == 8 ? QVariant() : QVariant(4000 + id);
    e.Deleted = deleted;
    // There are three amounts, each kept as a before value and an after value. The third is null
    // on both sides, which is written as two empty fields.
    e.Before = {QVariant::fromValue(TBcd(-150, 2)), QVariant::fromValue(TBcd(paidBefore, 2)), QVariant()};
    e.After = {QVariant::fromValue(TBcd(-150, 2)), QVariant::fromValue(TBcd(paidAfter, 2)), QVariant()};
    return e;
}

// Gives an empty array when the file cannot be opened, so a missing file compares as empty instead
// of stopping the test.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void linesAreAppendedToTheMonthsFile()
    {
        // prefix.Local maps a Windows-style path to the local file actually written, as the
        // comparison with LocalFileFor below shows.
        TTestPrefix prefix;
        const TJournal journal(QStringLiteral("C:\\Tervane\\Journal"));
        const TJournalContext december{QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)), QStringLiteral("compta"), QStringLiteral("client"),
                                       QStringLiteral("serveur:C:\\Tervane\\database\\data.gdb")};
        journal.Append(december, {Entry(7, false, 1000, 1250)});
        // The month file is named journal-YYYY-MM.csv after the date of the context.
        const QString file = prefix.Local(QStringLiteral("C:\\Tervane\\Journal\\journal-2026-12.csv"));
        QCOMPARE(journal.LocalFileFor(QDate(2026, 12, 1)), file);
        const QByteArray first = Read(file);
        // The first write starts the file with the UTF-8 byte order mark.
        QVERIFY(first.startsWith("\xEF\xBB\xBF"));

        journal.Append(december, {Entry(8, true, 300, 300), Entry(9, false, 0, 5)});
        const QByteArray both = Read(file);
        // The later bytes must begin with everything the first append wrote; an append only adds
        // bytes.
        QVERIFY2(both.startsWith(first), "the first append was rewritten");

        // mid(3) skips the byte order mark. Lines end in CRLF, so the split leaves an empty last
        // piece.
        QStringList lines = QString::fromUtf8(both.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeLast(), QString());
        // There is one title line followed by wallets 7, 8 and 9; the second append did not repeat
        // the titles.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], TJournal::Titles().join(u';'));
        // The date is dd/MM/yyyy and amounts use a decimal comma. Each amount is written as its
        // before and after value, so -1,50;-1,50 then 10,00;12,50 then two empty fields, and
        // finally the badge 4007.
        QCOMPARE(lines[1], QStringLiteral("13/12/2026;09:05:07;compta;client;serveur:C:\\Tervane\\database\\data.gdb;7;"
                                          "\"D'ARCY; \"\"Jo\"\"\";Éloïse;Restauration;Forfait;2004;2;modification;-1,50;-1,50;10,00;12,50;;;4007"));
        // a deletion has no values after; a wallet without badge has an empty last field
        QVERIFY2(lines[2].endsWith(QStringLiteral(";8;\"D'ARCY; \"\"Jo\"\"\";Éloïse;Restauration;Forfait;2004;2;suppression;-1,50;;3,00;;;;")),
                 qPrintable(lines[2]));

        // another month, another file
        journal.Append({QDateTime(QDate(2027, 1, 2), QTime(8, 0)), {}, {}, {}}, {Entry(10, false, 1, 2)});
        // The January date opens a new file.
        QVERIFY(QFile::exists(prefix.Local(QStringLiteral("C:\\Tervane\\Journal\\journal-2027-01.csv"))));
        // December's file is left byte for byte as it was.
        QCOMPARE(Read(file), both);
    }

    void aJournalThatCannotBeWrittenSaysWhy()
    {
        // a file where the folder should be: refused to root as well
        TTestPrefix prefix;
        // A plain file sits where the journal folder should be, so the folder cannot be created.
        QVERIFY(QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane"))));
        QFile blocker(prefix.Local(QStringLiteral("C:\\Tervane\\Journal")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const TJournal journal(QStringLiteral("C:\\Tervane\\Journal"));
        try {
            journal.Append({QDateTime(QDate(2026, 12, 13), QTime(9, 0)), {}, {}, {}}, {Entry(1, false, 1, 2)});
            QFAIL("the journal was written");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().startsWith(QStringLiteral("Impossible d'écrire le journal ")) && e.Message().contains(QStringLiteral("journal-2026-12.csv")),
                     qPrintable(e.Message()));
        }
    }

    void aFullDiskLeavesNoHalfLine_data()
    {
        QTest::addColumn<bool>("tmpfs");
        // a real small disk only root may mount; the injected write stands in everywhere
        QTest::newRow("disk that fills up") << false;
        QTest::newRow("tmpfs of 16 KiB") << true;
    }

    void aFullDiskLeavesNoHalfLine()
    {
        QFETCH(bool, tmpfs);
        // The tmpfs row is skipped unless the effective user is root.
        if (tmpfs && ::geteuid() != 0)
            QSKIP("a full disk is a small tmpfs, which only root may mount");
        TTestPrefix prefix;
        const QString folder = prefix.Local(QStringLiteral("C:\\Tervane\\Journal"));
        QVERIFY(QDir().mkpath(folder));
        // The guard is declared after prefix, so it is destroyed and unmounts first, even when a
        // check below returns early.
        std::optional<QScopeGuard<std::function<void()>>> unmount;
        if (tmpfs) {
            // The 16 KiB mount must succeed with exit code 0 before anything is written.
            QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                                 QStringLiteral("size=16k"), QStringLiteral("tmpfs"), folder}),
                     0);
            unmount.emplace([folder] { QProcess::execute(QStringLiteral("umount"), {folder}); });
        }
        const TJournal journal(QStringLiteral("C:\\Tervane\\Journal"));
        const TJournalContext now{QDateTime(QDate(2026, 12, 13), QTime(10, 0)), QStringLiteral("compta"), QStringLiteral("client"), QStringLiteral("base")};
        journal.Append(now, {Entry(1, false, 1, 2)});
        // The one-line file is the baseline that the failed append must leave untouched.
        const QByteArray before = Read(journal.LocalFileFor(now.When.date()));
        // far more than the disk holds
        QList<TJournalEntry> many;
        // 500 lines of well over a hundred bytes each far exceed 16 KiB.
        for (int i = 0; i < 500; ++i)
            many.append(Entry(100 + i, false, i, i + 1));
        {
            // The injection lives only in this block, so it ends before the file is read back.
            std::optional<FullDisk::TInjected> full;
            if (!tmpfs)
                full.emplace();
            QVERIFY_THROWS_EXCEPTION(EJournalError, journal.Append(now, many));
        }
        // The file must match the baseline exactly: none of the 500 lines, and no partial line.
        QCOMPARE(Read(journal.LocalFileFor(now.When.date())), before);
    }
};

TERVANE_TEST_MAIN(TestJournal)
#include "tst_journal.moc"
