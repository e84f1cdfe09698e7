#pragma once

#include <QFlags>
#include <QObject>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/dataset/UpdateBatch.h"
#include "platform/sql/DatabaseError.h"

class TClientDataSet;
class TRowLoader;
class TSQLConnection;
class TSQLQuery;

enum class TProviderOption { poAllowCommandText = 1 };
Q_DECLARE_FLAGS(TProviderOptions, TProviderOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderOptions)

/// Why one change of a change log was not written.
enum class TUpdateFailureKind {
    NotFound, ///< its statement found no row: the row was deleted or changed meanwhile
    TooMany,  ///< its statement found several rows
    Rejected, ///< the database refused it: a trigger's exception, a constraint...
    Locked,   ///< another transaction held the row beyond the lock time-out, or changed it meanwhile
};

/// One change the database did not take.
struct TUpdateFailure {
    /// Stored row of the dataset (TClientDataSet::StoredValue).
    std::uint32_t Row = 0;
    bool Deleted = false;
    TUpdateFailureKind Kind = TUpdateFailureKind::Rejected;
    /// The text the user reads.
    QString Reason;
};

/// Every change the database did not take when a change log was written, in the log's
/// order; nothing of the log was written. The message is the reason alone when one change
/// was refused, else it counts them and names the first ones.
class EUpdateErrors : public EDatabaseError {
public:
    EUpdateErrors(QString message, std::vector<TUpdateFailure> failures)
        : EDatabaseError(std::move(message)), FFailures(std::move(failures)) {}
    const std::vector<TUpdateFailure>& Failures() const { return FFailures; }

private:
    std::vector<TUpdateFailure> FFailures;
};

/// The connection was lost while the commit ran: the server may have committed or not. The
/// message is the engine's text; the caller reads the rows back to know.
class ECommitInDoubt : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

/// What the update table holds now for one row of a change log.
struct TCurrentValues {
    std::uint32_t Row = 0;
    /// False when no row of the table has the row's key any more.
    bool Exists = false;
    /// By field index: the fields that updates write (pfInUpdate) as read, the others invalid.
    std::vector<QVariant> Values;
};

/// How a worker thread and the GUI thread that started it talk while the work runs.
struct TWorkControl {
    /// Looked at between two calls of the engine: once set, the work ends with
    /// EFirebirdError::Cancelled (everything it wrote rolled back).
    const std::atomic<bool>* Stop = nullptr;
    /// Counts the statements run so far, for the GUI thread to see that the database answers.
    std::atomic<int>* Progress = nullptr;

    bool StopRequested() const { return Stop && Stop->load(std::memory_order_relaxed); }
    void Advance(int statements = 1) const
    {
        if (Progress)
            Progress->fetch_add(statements, std::memory_order_relaxed);
    }
};

/// Fills client datasets from its query and writes their change logs back, each in one
/// transaction of its own.
///
/// Writing is in two steps: MakeUpdateBatch copies, on the thread that owns the dataset, what
/// the statements need; ApplyBatch and ReadCurrentValues then work on that copy and the
/// connection alone, on any thread, touching neither the dataset nor the provider.
class TDataSetProvider : public QObject {
    Q_OBJECT
public:
    explicit TDataSetProvider(QObject* owner = nullptr) : QObject(owner) {}

    TSQLQuery* DataSet = nullptr;
    TProviderOptions Options;
    TUpdateMode UpdateMode = TUpdateMode::upWhereAll;
    /// Seconds ApplyBatch waits for a row another transaction holds; 0 waits as long as it
    /// takes (the connection's WaitOnLocks says whether to wait at all).
    int LockTimeout = 0;
    /// The most changes ApplyBatch sends in one statement; 0: as many as the engine's limits
    /// of a statement allow.
    int BlockWrites = 0;

    /// The connection of the query; EDatabaseError when there is none.
    TSQLConnection& Connection() const;

    /// Runs the query (with `commandText` instead of its own text when given) and has
    /// `loader` decode every row. The transaction is read-only when the query asks for it.
    /// `stop`, when given and set, ends the fetch with EFirebirdError::Cancelled.
    void Fill(TRowLoader& loader, const QString& commandText, const std::atomic<bool>* stop = nullptr);
    /// Runs `commandText` (or the query's text) as a statement without rows.
    void Execute(const QString& commandText);

    /// What writing the change log of `source` takes: the update table of the statement, the
    /// columns, and the key, loaded and current values of every change.
    TUpdateBatch MakeUpdateBatch(const TClientDataSet& source) const;
    /// Writes `batch` in one read-write transaction: an update per modified row setting the
    /// fields it changed, a delete per deleted row, run in the ascending order of the keys and
    /// sent a chunk at a time in one statement (TBatchWriter). Each must find exactly one row.
    /// Every statement runs; when any change was refused (no row, several rows, a row held by
    /// another transaction, or the database's refusal) everything is rolled back and
    /// EUpdateErrors lists them all. The lock time-out bounds the whole batch: after one wait
    /// in vain the changes left are tried without waiting. Any other failure (the connection
    /// lost, the commit refused) stops at once and is raised as it is; the connection lost
    /// during the commit itself is raised as ECommitInDoubt. A stop (`control`) is looked at
    /// before each chunk and before the commit. Returns the number of statements run.
    static int ApplyBatch(TSQLConnection& connection, const TUpdateBatch& batch, const TWorkControl& control = {});
    /// Reads, in a read-only transaction, what the update table holds now in the fields that
    /// updates write, for each change of `batch` whose stored row is in `rows`, found by its
    /// key as loaded: one statement per chunk of keys. It may be called again and again (each
    /// call reads afresh in a transaction of its own).
    static std::vector<TCurrentValues> ReadCurrentValues(TSQLConnection& connection, const TUpdateBatch& batch,
                                                         const std::vector<std::uint32_t>& rows);

    /// The table that updates go to: the first one after "from" in the statement.
    static QString UpdateTableName(const QString& sql);

private:
    TSQLQuery& Query() const;
    QString StatementText(const QString& commandText) const;
};
