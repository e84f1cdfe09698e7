#pragma once

#include <QtGlobal>
#include <functional>

/// The rules of a long work against the database, apart from any window: how a stop escalates
/// and when a server that stops answering is given up. The window runs the work, feeds the
/// watch its progress at each tick and stops the work when told; the clock is given, so that
/// the rules are tested without waiting.
///
/// - A first stop (the operator's, or the watch's own) cancels the engine's running call; a
///   second one cuts the connection. A first stop that has not ended the work after StopGraceMs
///   is followed by the second: a server sorting a statement's rows does not look at the cancel
///   before the sort is done.
/// - While writing, progress that stands still for SilentWarningMs is worth a warning, and for
///   SilentAbortMs the server is given up: the connection is cut (a login that does not end
///   included). While reading rows back, the same happens SilentAbortMs after the start. A
///   selection is given up the same way while it logs in; once its statement runs, the engine
///   may sort for as long as it takes, and only the operator stops it.
class TWorkWatch {
public:
    static constexpr qint64 SilentWarningMs = 20000;
    static constexpr qint64 SilentAbortMs = 60000;
    static constexpr qint64 StopGraceMs = 5000;

    enum class TKind { Selecting, Saving, Reading };
    /// What a stop asks of the connection.
    enum class TStop { Cancel, Abort };
    /// Milliseconds since any fixed moment.
    using TClock = std::function<qint64()>;

    explicit TWorkWatch(TClock clock);

    void Start(TKind kind);
    TKind Kind() const { return FKind; }
    qint64 ElapsedMs() const;

    /// A stop of the running work: the first cancels, the next ones cut the connection.
    TStop Stop();
    /// How often the work was asked to stop.
    int Stops() const { return FStops; }
    /// The work answers: `progress` grows while the server does its part (statements run).
    /// `statementRuns`: a selection's statement is in the engine's hands (it may sort for long).
    /// True when the work must be stopped now (then call Stop, which says how).
    bool Tick(qint64 progress, bool statementRuns = false);
    /// Milliseconds since the progress last moved (since the start when it never did).
    qint64 SilentMs() const;
    /// Whether the operator should be told that the server does not answer.
    bool Warning() const { return FKind != TKind::Reading && !FStatementRuns && SilentMs() >= SilentWarningMs; }
    /// Whether the work was stopped because the server no longer answered.
    bool GaveUp() const { return FGaveUp; }

private:
    TClock FClock;
    TKind FKind = TKind::Selecting;
    qint64 FStart = 0;
    qint64 FFirstStop = 0;
    qint64 FLastProgressAt = 0;
    qint64 FLastProgress = -1;
    int FStops = 0;
    bool FGaveUp = false;
    bool FStatementRuns = false;
};
