/*
 * Retries the read of current values after a lost session: each attempt is numbered in `attempt`,
 * a failure whose next pause would pass `budgetMs` is raised, and the pause between attempts
 * doubles each round (250, 500, 1000, 2000, 4000, then 8000 ms for every later one).
 */
#include "editor/ReadBack.h"

#include "platform/sql/DatabaseError.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace ReadBack {

std::vector<TCurrentValues> CurrentValues(TSQLConnection& connection, const TUpdateBatch& batch,
                                          const std::vector<std::uint32_t>& rows, const std::atomic<bool>* stop,
                                          std::atomic<int>* attempt, qint64 budgetMs)
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    QElapsedTimer clock;
    clock.start();
    int pause = FirstPauseMs;
    for (int n = 1;; ++n) {
        if (attempt)
            attempt->store(n, std::memory_order_relaxed);
        try {
            return TDataSetProvider::ReadCurrentValues(connection, batch, rows);
        } catch (const EFirebirdError& error) {
            // a statement's own failure would fail again; the connection may come back
            if (error.IsCancelled() || !error.IsSessionFailure() || stopped() || clock.elapsed() + pause > budgetMs)
                throw;
        }
        // The pause is slept in 20 ms slices rather than in one sleep, so a stop asked for during
        // an 8 s pause ends the wait within about 20 ms.
        for (const auto until = clock.elapsed() + pause; clock.elapsed() < until;) {
            if (stopped())
                throw EFirebirdError::Cancelled(QStringLiteral("read back"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pause = std::min(pause * 2, MaxPauseMs);
    }
}

} // namespace ReadBack
