// The change log alone, without a dataset or an engine: originals kept at the first write, a
// row edited back to what was loaded has nothing left to write, counts of modified and deleted
// rows, rebases after a conflict, and entries taken and put back whole (what an undo does).
#include "platform/dataset/ChangeLog.h"

#include <QtTest>

namespace {

constexpr int Fields = 3;

// One step of a script: write field F of a row from `before` to `after`, delete it, erase
// it, erase it when settled, or rebase field F on `before` while it holds `after`.
struct TStep {
    enum TOp { Write, Delete, Erase, EraseIfSettled, Rebase } Op;
    std::uint32_t Row = 0;
    int Field = 0;
    int Before = 0;
    int After = 0;
};

} // namespace

Q_DECLARE_METATYPE(TStep)

class TestChangeLog : public QObject {
    Q_OBJECT
private slots:
    void scripts_data()
    {
        QTest::addColumn<QList<TStep>>("steps");
        QTest::addColumn<int>("modified");
        QTest::addColumn<int>("deleted");
        // row 4, field 1: whether it differs from its original, and the original kept (-1: none)
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("original");

        using S = TStep;
        QTest::newRow("one write") << QList<S>{{S::Write, 4, 1, 10, 12}} << 1 << 0 << true << 10;
        QTest::newRow("the first original stays") << QList<S>{{S::Write, 4, 1, 10, 12}, {S::Write, 4, 1, 12, 15}} << 1 << 0 << true << 10;
        QTest::newRow("written back to the loaded value") << QList<S>{{S::Write, 4, 1, 10, 12}, {S::Write, 4, 1, 12, 10}} << 1 << 0 << false << 10;
        QTest::newRow("written back, then settled") << QList<S>{{S::Write, 4, 1, 10, 12}, {S::Write, 4, 1, 12, 10}, {S::EraseIfSettled, 4}}
                                                    << 0 << 0 << false << -1;
        QTest::newRow("settled keeps a row still changed") << QList<S>{{S::Write, 4, 1, 10, 12}, {S::Write, 4, 2, 1, 2}, {S::Write, 4, 1, 12, 10},
                                                                      {S::EraseIfSettled, 4}}
                                                          << 1 << 0 << false << 10;
        QTest::newRow("another field, another row") << QList<S>{{S::Write, 4, 2, 1, 2}, {S::Write, 5, 1, 7, 8}} << 2 << 0 << false << -1;
        QTest::newRow("deleted") << QList<S>{{S::Delete, 4}} << 0 << 1 << false << -1;
        QTest::newRow("deleted twice counts once") << QList<S>{{S::Delete, 4}, {S::Delete, 4}} << 0 << 1 << false << -1;
        QTest::newRow("a deleted row is never settled") << QList<S>{{S::Write, 4, 1, 10, 12}, {S::Delete, 4}, {S::Write, 4, 1, 12, 10},
                                                                   {S::EraseIfSettled, 4}}
                                                       << 0 << 1 << false << 10;
        QTest::newRow("a deletion erased") << QList<S>{{S::Delete, 4}, {S::Delete, 5}, {S::Erase, 4}} << 0 << 1 << false << -1;
        QTest::newRow("rebased on what the database holds") << QList<S>{{S::Write, 4, 1, 10, 12}, {S::Rebase, 4, 1, 11, 12}} << 1 << 0 << true << 11;
        QTest::newRow("rebased onto the correction itself") << QList<S>{{S::Write, 4, 1, 10, 12}, {S::Rebase, 4, 1, 12, 12}} << 1 << 0 << false << 12;
    }

    void scripts()
    {
        QFETCH(QList<TStep>, steps);
        QFETCH(int, modified);
        QFETCH(int, deleted);
        QFETCH(bool, changed);
        QFETCH(int, original);
        TChangeLog log(Fields);
        for (const TStep& step : steps) {
            switch (step.Op) {
            case TStep::Write: log.RecordWrite(step.Row, step.Field, step.Before, step.After); break;
            case TStep::Delete: log.MarkDeleted(step.Row); break;
            case TStep::Erase: log.Erase(step.Row); break;
            case TStep::EraseIfSettled: log.EraseIfSettled(step.Row); break;
            case TStep::Rebase: log.Rebase(step.Row, step.Field, step.Before, step.After); break;
            }
        }
        QCOMPARE(log.ModifiedCount(), modified);
        QCOMPARE(log.DeletedCount(), deleted);
        QCOMPARE(log.Count(), modified + deleted);
        QCOMPARE(int(log.size()), log.Count());
        QCOMPARE(log.FieldChanged(4, 1), changed);
        const QVariant* kept = log.KeptOriginal(4, 1);
        QCOMPARE(kept ? kept->toInt() : -1, original);
        // the entries are met in the order of the rows
        std::uint32_t previous = 0;
        for (const auto& [row, change] : log) {
            QVERIFY(row >= previous);
            previous = row;
            QCOMPARE(change.Deleted, log.IsDeleted(row));
        }
    }

    void savedRowsPutBackRestoreTheLog()
    {
        TChangeLog log(Fields);
        log.RecordWrite(2, 0, 5, 6);
        log.MarkDeleted(3);
        log.RecordWrite(3, 1, 1, 9);
        // the log's side of rows 2, 3 and 7 as an action saves them (7 has no change)
        TRowStates saved;
        saved.Rows = {2, 3, 7};
        for (int f = 0; f < Fields; ++f)
            saved.Fields.push_back(f);
        for (const std::uint32_t row : saved.Rows) {
            saved.Deleted.push_back(log.IsDeleted(row));
            for (const int f : saved.Fields) {
                const QVariant* kept = log.KeptOriginal(row, f);
                saved.Cells.push_back({QVariant(), kept ? *kept : QVariant(), kept != nullptr, log.FieldChanged(row, f)});
            }
        }
        const std::optional<TRowChange> two = log.Entry(2);
        const std::optional<TRowChange> three = log.Entry(3);
        QVERIFY(two && three && !log.Contains(7));

        // what an undo of "delete 3, write 2 again, write 7" does
        log.Erase(3);
        log.RecordWrite(2, 0, 6, 8);
        log.RecordWrite(7, 2, 0, 1);
        QCOMPARE(log.DeletedCount(), 0);
        for (size_t r = 0; r < saved.Rows.size(); ++r)
            log.Restore(saved, r);

        QCOMPARE(log.Count(), 2);
        QCOMPARE(log.DeletedCount(), 1);
        QCOMPARE(log.ModifiedCount(), 1);
        QCOMPARE(log.Entry(2), two);
        QCOMPARE(log.Entry(3), three);
        QVERIFY(!log.Contains(7));
        // a deletion put back over a deletion counts once; a row put back as unchanged leaves
        log.Restore(saved, 1);
        QCOMPARE(log.DeletedCount(), 1);
        log.Restore(saved, 2);
        QCOMPARE(log.Count(), 2);
    }

    void resetEmptiesForAnotherShape()
    {
        TChangeLog log(Fields);
        log.MarkDeleted(1);
        log.RecordWrite(2, 2, 1, 2);
        log.Reset(5);
        QVERIFY(log.Empty());
        QCOMPARE(log.DeletedCount(), 0);
        log.RecordWrite(9, 4, 1, 2);
        QVERIFY(log.FieldChanged(9, 4));
        QCOMPARE(log.at(9).Original.size(), size_t(5));
    }
};

QTEST_APPLESS_MAIN(TestChangeLog)
#include "tst_changelog.moc"
