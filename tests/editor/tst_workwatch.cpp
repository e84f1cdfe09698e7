// The rules of a long work against the database, on a clock the test moves: a stop escalates
// from a cancel to a cut of the connection, a first stop without effect is followed by the cut
// after its grace time, a commit whose server stays silent is warned about then given up, and
// a read-back is given up after its time whatever its progress.
#include "editor/WorkWatch.h"

#include <QtTest>

namespace {

// One step: move the clock by `Advance` ms, then either tick with `Progress` (and expect
// `MustStop`) or stop (and expect `Stop`).
struct TStep {
    qint64 Advance = 0;
    bool IsStop = false;
    qint64 Progress = 0;
    bool MustStop = false;
    TWorkWatch::TStop Stop = TWorkWatch::TStop::Cancel;
    bool Warning = false;
    bool StatementRuns = false;
};

TStep Tick(qint64 advance, qint64 progress, bool mustStop = false, bool warning = false)
{
    return {advance, false, progress, mustStop, TWorkWatch::TStop::Cancel, warning};
}
// A tick of a selection whose statement the engine runs.
TStep Running(qint64 advance, qint64 rows)
{
    return {advance, false, rows, false, TWorkWatch::TStop::Cancel, false, true};
}
TStep Stop(qint64 advance, TWorkWatch::TStop expected)
{
    return {advance, true, 0, false, expected, false};
}

constexpr auto Cancel = TWorkWatch::TStop::Cancel;
constexpr auto Abort = TWorkWatch::TStop::Abort;
constexpr qint64 Warn = TWorkWatch::SilentWarningMs;
constexpr qint64 GiveUp = TWorkWatch::SilentAbortMs;
constexpr qint64 Grace = TWorkWatch::StopGraceMs;

} // namespace

Q_DECLARE_METATYPE(TStep)
Q_DECLARE_METATYPE(TWorkWatch::TKind)

class TestWorkWatch : public QObject {
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<TWorkWatch::TKind>("kind");
        QTest::addColumn<QList<TStep>>("steps");
        QTest::addColumn<bool>("gaveUp");
        using K = TWorkWatch::TKind;

        QTest::newRow("stop, then stop again") << K::Selecting << QList<TStep>{Stop(100, Cancel), Tick(100, 0), Stop(100, Abort)} << false;
        QTest::newRow("a first stop without effect is followed by the cut")
            << K::Selecting << QList<TStep>{Stop(100, Cancel), Tick(Grace - 1, 0), Tick(1, 0, true), Stop(0, Abort), Tick(Grace, 0)} << false;
        QTest::newRow("a selection may take its time")
            << K::Selecting << QList<TStep>{Tick(1000, 0), Running(GiveUp * 3, 0), Running(GiveUp * 3, 0)} << false;
        QTest::newRow("a selection that cannot log in is warned about, then given up")
            << K::Selecting
            << QList<TStep>{Tick(0, 0), Tick(Warn, 0, false, true), Tick(GiveUp - Warn - 1, 0, false, true), Tick(1, 0, true, true),
                            Stop(0, Abort)}
            << true;
        QTest::newRow("a commit that cannot log in is given up")
            << K::Saving << QList<TStep>{Tick(0, 0), Tick(GiveUp - 1, 0, false, true), Tick(1, 0, true, true), Stop(0, Abort)} << true;
        QTest::newRow("a commit that progresses is never given up")
            << K::Saving << QList<TStep>{Tick(Warn - 1, 1), Tick(Warn - 1, 2), Tick(Warn - 1, 3), Tick(Warn - 1, 4)} << false;
        QTest::newRow("a silent commit is warned about, then given up")
            << K::Saving
            << QList<TStep>{Tick(0, 5), Tick(Warn - 1, 5), Tick(1, 5, false, true), Tick(GiveUp - Warn - 1, 5, false, true),
                            Tick(1, 5, true, true), Stop(0, Abort), Tick(1000, 5, false, true)}
            << true;
        QTest::newRow("progress ends the warning")
            << K::Saving << QList<TStep>{Tick(0, 0), Tick(Warn, 0, false, true), Tick(1, 1), Tick(Warn - 1, 1)} << false;
        QTest::newRow("a read-back is given up after its time")
            << K::Reading << QList<TStep>{Tick(GiveUp - 1, 1), Tick(1, 2, true), Stop(0, Abort)} << true;
        QTest::newRow("the operator's stop before the silence")
            << K::Saving << QList<TStep>{Tick(0, 0), Stop(Warn, Cancel), Tick(Grace, 0, true, true), Stop(0, Abort)} << false;
    }

    void rules()
    {
        QFETCH(TWorkWatch::TKind, kind);
        QFETCH(QList<TStep>, steps);
        QFETCH(bool, gaveUp);
        qint64 now = 1'000'000;
        TWorkWatch watch([&now] { return now; });
        watch.Start(kind);
        for (int i = 0; i < steps.size(); ++i) {
            const TStep& step = steps[i];
            now += step.Advance;
            const QByteArray where = "step " + QByteArray::number(i);
            if (step.IsStop) {
                QVERIFY2(watch.Stop() == step.Stop, where);
                continue;
            }
            QVERIFY2(watch.Tick(step.Progress, step.StatementRuns) == step.MustStop, where);
            QVERIFY2(watch.Warning() == step.Warning, where);
        }
        QCOMPARE(watch.GaveUp(), gaveUp);
    }

    void aNewWorkStartsAfresh()
    {
        qint64 now = 0;
        TWorkWatch watch([&now] { return now; });
        watch.Start(TWorkWatch::TKind::Reading);
        now += GiveUp;
        QVERIFY(watch.Tick(0));
        QCOMPARE(watch.Stop(), Abort);
        watch.Start(TWorkWatch::TKind::Saving);
        QCOMPARE(watch.ElapsedMs(), 0);
        QVERIFY(!watch.GaveUp());
        QCOMPARE(watch.Stops(), 0);
        QCOMPARE(watch.Stop(), Cancel);
    }
};

QTEST_APPLESS_MAIN(TestWorkWatch)
#include "tst_workwatch.moc"
