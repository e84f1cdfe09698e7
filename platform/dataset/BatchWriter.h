#pragma once

#include "platform/dataset/DataSetProvider.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class TStatement;
class TTransaction;

/// One change of a batch with the update or delete that writes it.
struct TPlannedWrite {
    const TBatchChange* Change = nullptr;
    TUpdateStatement Sql;
};

/// Writes an update batch in a few round trips: the update or delete of each change, in the
/// ascending order of the keys, runs inside one EXECUTE BLOCK per chunk of changes, which
/// reports the changes that did not change exactly one row and why.
///
/// On a database the program opens itself (no server, no round trip to save) each statement
/// runs alone instead, prepared once per text: a block's text follows the shapes of its
/// statements (a condition on a null value differs from one on a value), so that mixed
/// corrections make every block a new statement for the engine to compile, which costs far
/// more there than the calls it saves.
///
/// Every workstation writes the same rows in the same order, so that two of them never wait on
/// each other crosswise. The lock time-out is a budget for the whole batch: once a row has been
/// waited for in vain, the block stops, the transaction is rolled back, and the changes not run
/// yet are run once more without waiting, in a transaction rolled back too, only to report
/// which of them are held, gone or refused: one wait at most, every refusal reported.
class TBatchWriter {
public:
    TBatchWriter(TSQLConnection& connection, const TUpdateBatch& batch, const TWorkControl& control);
    ~TBatchWriter();
    TBatchWriter(const TBatchWriter&) = delete;
    TBatchWriter& operator=(const TBatchWriter&) = delete;

    /// See TDataSetProvider::ApplyBatch.
    int Apply();

    /// The writes of the batch, in the order they run (ascending keys).
    const std::vector<TPlannedWrite>& Writes() const { return FWrites; }
    /// Where each chunk of the writes from `first` on ends (one past its last write): as many
    /// writes a block as the engine's limits of a statement (text, parameters, message) allow,
    /// and no more than the batch's BlockWrites when it gives a number.
    std::vector<size_t> ChunkEnds(size_t first) const;
    /// The EXECUTE BLOCK that runs writes [first, end). Its first parameter says whether to
    /// stop at the first row found held (1) or to go on (0); then come the parameters of each
    /// statement in turn. It returns a row for each write that did not change exactly one row:
    /// its position in the chunk, the rows it changed (-1 when the engine refused it) and the
    /// engine's error code (0 when none).
    QString BlockSql(size_t first, size_t end) const;

    /// The engine's limits on one statement, with a margin: its tables' contexts (255, and an
    /// update takes two), its text in bytes (64 KB), its parameters, and the bytes of its input
    /// message.
    static constexpr int MaxWrites = 100;
    static constexpr int MaxText = 60000;
    static constexpr int MaxParams = 1200;
    static constexpr int MaxMessage = 48000;

private:
    struct TChunkResult;
    /// Blocks prepared in one transaction, by text: chunks of the same shapes share one.
    using TPreparedBlocks = std::unordered_map<QString, std::unique_ptr<TStatement>>;
    TChunkResult RunChunk(TTransaction& transaction, TPreparedBlocks& prepared, size_t first, size_t end, bool stopAtHeld);
    /// Runs write `write` alone, as its own statement, into `result`; prepared once per text
    /// in `prepared` when given.
    void RunOne(TTransaction& transaction, size_t write, bool stopAtHeld, TChunkResult& result, TPreparedBlocks* prepared = nullptr);
    int SlotLength(const TPlannedWrite& write) const;
    int MessageBytes(const TPlannedWrite& write) const;

    TSQLConnection& FConnection;
    const TUpdateBatch& FBatch;
    TWorkControl FControl;
    std::vector<TPlannedWrite> FWrites;
    /// Blocks through a server; each statement alone on a database opened in the process.
    bool FBlocks;
    /// The column of each field of the batch, by the column's name as statements write it.
    std::unordered_map<QString, int> FFieldOfColumn;
};
