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
}

qint64 TWorkWatch::ElapsedMs() const
{
    return FClock() - FStart;
}

TWorkWatch::TStop TWorkWatch::Stop()
{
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

bool TWorkWatch::Tick(qint64 progress)
{
    const qint64 now = FClock();
    if (progress != FLastProgress) {
        FLastProgress = progress;
        FLastProgressAt = now;
    }
    if (FStops == 1 && now - FFirstStop >= StopGraceMs)
        return true;
    if (FStops >= 2)
        return false;
    const bool silent = FKind == TKind::Saving ? now - FLastProgressAt >= SilentAbortMs
                        : FKind == TKind::Reading ? now - FStart >= SilentAbortMs
                                                  : false;
    if (!silent)
        return false;
    // given up: the next stop cuts the connection at once
    FGaveUp = true;
    FStops = 1;
    return true;
}
