/*
 * Keeps the timing state of one piece of work: Start resets it, Tick records progress and says
 * when to stop, and Stop counts the stops and returns Cancel or Abort.
 */
#include "editor/WorkWatch.h"

TWorkWatch::TWorkWatch(TClock clock) : FClock(std::move(clock)) {}

void TWorkWatch::Start(TKind kind)
{
    FKind = kind;
    FStart = FClock();
    FFirstStop = 0;
    FLastProgressAt = FStart;
    FLastProgress = -1;
    FStops = 0;
    FGaveUp = false;
    FStatementRuns = false;
}

qint64 TWorkWatch::ElapsedMs() const
{
    return FClock() - FStart;
}

TWorkWatch::TStop TWorkWatch::Stop()
{
    // Only the first stop cancels and starts the grace period; every later one aborts.
    if (++FStops == 1) {
        FFirstStop = FClock();
        return TStop::Cancel;
    }
    return TStop::Abort;
}

qint64 TWorkWatch::SilentMs() const
{
    return FClock() - FLastProgressAt;
}

bool TWorkWatch::Tick(qint64 progress, bool statementRuns)
{
    const qint64 now = FClock();
    FStatementRuns = FKind == TKind::Selecting && statementRuns;
    if (progress != FLastProgress) {
        FLastProgress = progress;
        FLastProgressAt = now;
    }
    // E.g. a first stop at 1000 and a tick at 6000 returns true; the caller's Stop then returns
    // Abort.
    if (FStops == 1 && now - FFirstStop >= StopGraceMs)
        return true;
    if (FStops >= 2)
        return false;
    const bool silent = FKind == TKind::Reading ? now - FStart >= SilentAbortMs
                                                : !FStatementRuns && now - FLastProgressAt >= SilentAbortMs;
    if (!silent)
        return false;
    // given up: the next stop cuts the connection at once
    FGaveUp = true;
    // Setting one stop makes the caller's next Stop the second, so it aborts at once.
    FStops = 1;
    return true;
}
