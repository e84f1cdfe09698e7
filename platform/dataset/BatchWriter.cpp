#include "platform/dataset/BatchWriter.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/sql/FirebirdClient.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"

#include <QStringList>
#include <algorithm>
#include <ibase.h>

namespace {

// The codes of a row another transaction holds, as a block's handler sees them.
const QString HeldCodes = QStringLiteral("%1,%2,%3,%4").arg(isc_lock_conflict).arg(isc_lock_timeout).arg(isc_deadlock).arg(isc_update_conflict);

bool IsHeldCode(long long code)
{
    return code == isc_lock_conflict || code == isc_lock_timeout || code == isc_deadlock || code == isc_update_conflict;
}

// A failure of the connection, the attachment or the engine concerns no change in
// particular; anything else raised while a change's statement is prepared, filled or run
// is that change's refusal.
bool RefusesOneChange(const EDatabaseError& error)
{
    const auto* engine = dynamic_cast<const EFirebirdError*>(&error);
    return !engine || !engine->IsSessionFailure();
}

// The row as the refusals name it: its key as loaded, else its place in the dataset.
QString RowName(const TUpdateBatch& batch, const TBatchChange& change)
{
    QStringList parts;
    for (size_t f = 0; f < batch.Columns.size(); ++f)
        if (batch.Columns[f].Key)
            parts.append(batch.Fields[f].FieldName() + QStringLiteral(" = ") + FormatFieldValue(batch.OriginalValue(change, int(f))));
    return parts.isEmpty() ? QStringLiteral("enregistrement %1").arg(change.Row + 1) : parts.join(QStringLiteral(", "));
}

QString RefusalsText(const TUpdateBatch& batch, const std::vector<TUpdateFailure>& failures)
{
    if (failures.size() == 1)
        return failures.front().Reason;
    constexpr size_t Named = 3;
    QStringList lines{QStringLiteral("%1 modifications ont été refusées :").arg(failures.size())};
    for (size_t i = 0; i < failures.size() && i < Named; ++i)
        lines.append(QStringLiteral("– %1%2 : %3")
                         .arg(RowName(batch, *batch.Find(failures[i].Row)),
                              failures[i].Deleted ? QStringLiteral(" (suppression)") : QString(), failures[i].Reason));
    if (failures.size() > Named)
        lines.append(QStringLiteral("… et %1 autre(s).").arg(failures.size() - Named));
    return lines.join(u'\n');
}

// Whether a's key comes before b's: the keys as loaded, field by field, a null first; the
// stored rows' order when the keys cannot be told apart.
bool KeyBefore(const TUpdateBatch& batch, const std::vector<int>& keys, const TBatchChange& a, const TBatchChange& b)
{
    for (const int f : keys) {
        const QVariant x = batch.OriginalValue(a, f);
        const QVariant y = batch.OriginalValue(b, f);
        if (!x.isValid() || !y.isValid()) {
            if (x.isValid() != y.isValid())
                return !x.isValid();
            continue;
        }
        const QPartialOrdering order = QVariant::compare(x, y);
        if (order == QPartialOrdering::Less)
            return true;
        if (order == QPartialOrdering::Greater)
            return false;
    }
    return a.Row < b.Row;
}

// The statement's text with each question mark outside a quoted name made the block's
// parameter `p<first + n>`.
QString NamedParams(const QString& text, int first)
{
    QString result;
    result.reserve(text.size() + 16);
    bool quoted = false;
    int n = first;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u'?' && !quoted)
            result += QStringLiteral(":p") + QString::number(n++);
        else
            result += c;
    }
    return result;
}

QString SlotText(const QString& statement, size_t position)
{
    // The handler undoes the statement alone; a stop asked for ends the block. Once a row has
    // been waited for in vain, `s` takes `w`: with w = 1 the writes left are not run.
    return QStringLiteral("if (s = 0) then begin c = -1; g = 0;\n"
                          "begin %1; c = row_count; when any do begin g = gdscode; if (g = %2) then exception; end end\n"
                          "if (c <> 1) then begin i = %3; if (g in (%4)) then s = w; suspend; end end\n")
        .arg(statement)
        .arg(isc_cancelled)
        .arg(position)
        .arg(HeldCodes);
}

QString ParamDeclaration(const QString& table, const QString& column, int n)
{
    return QStringLiteral(",\n p%1 type of column %2.%3 = ?").arg(n).arg(table, column);
}

} // namespace

struct TBatchWriter::TChunkResult {
    std::vector<TUpdateFailure> Failures;
    int Written = 0;
    /// Position in the writes of the first row found held when the block stopped there, else -1.
    long long HeldAt = -1;
};

TBatchWriter::TBatchWriter(TSQLConnection& connection, const TUpdateBatch& batch, const TWorkControl& control)
    : FConnection(connection), FBatch(batch), FControl(control), FBlocks(connection.IsRemote())
{
    std::vector<int> keys;
    for (size_t f = 0; f < batch.Columns.size(); ++f) {
        FFieldOfColumn.emplace(batch.Columns[f].Column, int(f));
        if (batch.Columns[f].Key)
            keys.push_back(int(f));
    }
    // by field index, as UpdateSql reads them: only the fields the batch carries are set
    std::vector<QVariant> original(batch.Fields.size());
    std::vector<QVariant> current(batch.Fields.size());
    FWrites.reserve(batch.Changes.size());
    for (const TBatchChange& change : batch.Changes) {
        for (size_t u = 0; u < batch.Used.size(); ++u) {
            original[size_t(batch.Used[u])] = change.Original[u];
            current[size_t(batch.Used[u])] = change.Deleted ? QVariant() : change.Current[u];
        }
        if (std::optional<TUpdateStatement> sql = UpdateSql(batch.Table, batch.Columns, batch.Mode, {change.Deleted, original, current}))
            FWrites.push_back({&change, std::move(*sql)});
    }
    std::stable_sort(FWrites.begin(), FWrites.end(), [&](const TPlannedWrite& a, const TPlannedWrite& b) {
        return KeyBefore(batch, keys, *a.Change, *b.Change);
    });
}

TBatchWriter::~TBatchWriter() = default;

int TBatchWriter::SlotLength(const TPlannedWrite& write) const
{
    // the parameters' names are counted at their longest
    int length = int(SlotText(write.Sql.Text, 99999).size()) + int(write.Sql.Params.size()) * 6;
    for (const QString& column : write.Sql.ParamColumns)
        length += int(ParamDeclaration(FBatch.Table, column, 99999).size());
    return length;
}

int TBatchWriter::MessageBytes(const TPlannedWrite& write) const
{
    int bytes = 0;
    for (const QString& column : write.Sql.ParamColumns) {
        const auto found = FFieldOfColumn.find(column);
        const TField* field = found == FFieldOfColumn.end() ? nullptr : &FBatch.Fields[size_t(found->second)];
        // a value, its alignment and its null flag; a text at its longest
        bytes += field && field->DataType() == TFieldType::String ? field->Size() + 8 : 16;
    }
    return bytes;
}

std::vector<size_t> TBatchWriter::ChunkEnds(size_t first) const
{
    const int header = int(BlockSql(0, 0).size());
    std::vector<size_t> ends;
    size_t start = first;
    int text = header, params = 1, message = 16;
    for (size_t w = first; w < FWrites.size(); ++w) {
        const int slot = SlotLength(FWrites[w]);
        const int count = int(FWrites[w].Sql.Params.size());
        const int bytes = MessageBytes(FWrites[w]);
        const size_t most = FBatch.BlockWrites > 0 ? size_t(std::min(FBatch.BlockWrites, MaxWrites)) : size_t(MaxWrites);
        const bool full = w - start >= most || text + slot > MaxText || params + count > MaxParams || message + bytes > MaxMessage;
        if (full && w > start) {
            ends.push_back(w);
            start = w;
            text = header;
            params = 1;
            message = 16;
        }
        text += slot;
        params += count;
        message += bytes;
    }
    if (start < FWrites.size())
        ends.push_back(FWrites.size());
    return ends;
}

QString TBatchWriter::BlockSql(size_t first, size_t end) const
{
    QString declarations = QStringLiteral("w smallint = ?");
    QString body;
    int n = 0;
    for (size_t w = first; w < end; ++w) {
        const TUpdateStatement& sql = FWrites[w].Sql;
        for (size_t p = 0; p < sql.Params.size(); ++p)
            declarations += ParamDeclaration(FBatch.Table, sql.ParamColumns[p], n + int(p));
        body += SlotText(NamedParams(sql.Text, n), w - first);
        n += int(sql.Params.size());
    }
    return QStringLiteral("execute block (%1)\nreturns (i integer, c integer, g integer)\nas\ndeclare s smallint = 0;\nbegin\n%2end")
        .arg(declarations, body);
}

void TBatchWriter::RunOne(TTransaction& transaction, size_t write, bool stopAtHeld, TChunkResult& result, TPreparedBlocks* prepared)
{
    const TPlannedWrite& planned = FWrites[write];
    const auto refuse = [&](TUpdateFailureKind kind, const QString& reason) {
        result.Failures.push_back({planned.Change->Row, planned.Change->Deleted, kind, reason});
    };
    try {
        std::unique_ptr<TStatement> alone;
        std::unique_ptr<TStatement>& kept = prepared ? (*prepared)[planned.Sql.Text] : alone;
        if (!kept)
            kept = std::make_unique<TStatement>(transaction, planned.Sql.Text);
        TStatement& statement = *kept;
        for (size_t q = 0; q < planned.Sql.Params.size(); ++q)
            statement.SetParam(int(q), planned.Sql.Params[q]);
        const std::uint64_t affected = statement.Execute();
        // A statement that changed several rows stays in the transaction until the rollback:
        // a later change of those same rows may then be reported as not found.
        if (affected == 1)
            ++result.Written;
        else if (affected == 0)
            refuse(TUpdateFailureKind::NotFound, DataSetTexts::RecordNotFound());
        else
            refuse(TUpdateFailureKind::TooMany, DataSetTexts::TooManyRecords());
    } catch (const EDatabaseError& e) {
        if (!RefusesOneChange(e))
            throw;
        // the engine undid the statement alone: the transaction goes on with the others
        const auto* engine = dynamic_cast<const EFirebirdError*>(&e);
        const bool held = engine && engine->IsLockConflict();
        refuse(held ? TUpdateFailureKind::Locked : TUpdateFailureKind::Rejected, e.Message());
        if (held && stopAtHeld && result.HeldAt < 0)
            result.HeldAt = (long long)write;
    }
}

TBatchWriter::TChunkResult TBatchWriter::RunChunk(TTransaction& transaction, TPreparedBlocks& prepared, size_t first, size_t end,
                                                  bool stopAtHeld)
{
    TChunkResult result;
    if (!FBlocks) {
        for (size_t w = first; w < end && result.HeldAt < 0; ++w) {
            if (w > first && FControl.StopRequested())
                throw EFirebirdError::Cancelled(QStringLiteral("execute"));
            RunOne(transaction, w, stopAtHeld, result, &prepared);
            FControl.Advance();
        }
        return result;
    }
    const QString text = BlockSql(first, end);
    std::unique_ptr<TStatement>& block = prepared[text];
    try {
        if (!block)
            block = std::make_unique<TStatement>(transaction, text);
        block->SetParam(0, stopAtHeld ? 1 : 0);
        int p = 1;
        for (size_t w = first; w < end; ++w)
            for (const QVariant& value : FWrites[w].Sql.Params)
                block->SetParam(p++, value);
    } catch (const EDatabaseError& e) {
        if (!RefusesOneChange(e))
            throw;
        // A block the engine will not take (a trigger it may not prepare, a value its type
        // refuses) says nothing of which change is at fault: each statement alone then.
        block.reset();
        for (size_t w = first; w < end && result.HeldAt < 0; ++w) {
            RunOne(transaction, w, stopAtHeld, result);
            FControl.Advance();
        }
        return result;
    }
    struct TReported {
        size_t Write;
        int Rows;
        long long Code;
    };
    std::vector<TReported> reported;
    block->Open();
    while (block->Fetch())
        reported.push_back({first + size_t(block->Int32(0)), block->Int32(1), block->Int64(2)});
    block->CloseCursor();
    FControl.Advance(int(end - first));

    result.Written = int(end - first - reported.size());
    for (const TReported& r : reported) {
        const TPlannedWrite& write = FWrites[r.Write];
        const auto refuse = [&](TUpdateFailureKind kind, const QString& reason) {
            result.Failures.push_back({write.Change->Row, write.Change->Deleted, kind, reason});
        };
        if (r.Code == 0) {
            // A statement that changed several rows stays in the transaction until the rollback:
            // a later change of those same rows may then be reported as not found.
            if (r.Rows == 0)
                refuse(TUpdateFailureKind::NotFound, DataSetTexts::RecordNotFound());
            else
                refuse(TUpdateFailureKind::TooMany, DataSetTexts::TooManyRecords());
        } else if (IsHeldCode(r.Code)) {
            refuse(TUpdateFailureKind::Locked, FirebirdClient::ErrorOfCode(r.Code).Message());
            if (stopAtHeld && result.HeldAt < 0)
                result.HeldAt = (long long)r.Write;
        } else {
            // The block knows the engine's code, not its words (a trigger's message, the
            // constraint's name): the statement alone again, for the operator to read why. The
            // handler undid its first run.
            RunOne(transaction, r.Write, false, result);
        }
    }
    return result;
}

int TBatchWriter::Apply()
{
    TTransactionOptions options = FConnection.DefaultTransactionOptions();
    options.ReadOnly = false;
    if (FBatch.LockTimeout > 0)
        options.LockTimeout = FBatch.LockTimeout;
    std::vector<TUpdateFailure> failures;
    int written = 0;
    size_t unrun = FWrites.size();
    {
        TTransaction transaction(FConnection, options);
        // freed before their transaction ends
        TPreparedBlocks prepared;
        size_t first = 0;
        for (const size_t end : ChunkEnds(0)) {
            // a stop between two blocks, where the engine's cancel has nothing to stop, ends
            // the work all the same; the transaction's end rolls everything back
            if (FControl.StopRequested())
                throw EFirebirdError::Cancelled(QStringLiteral("execute"));
            TChunkResult chunk = RunChunk(transaction, prepared, first, end, options.Wait);
            written += chunk.Written;
            failures.insert(failures.end(), chunk.Failures.begin(), chunk.Failures.end());
            if (chunk.HeldAt >= 0) {
                unrun = size_t(chunk.HeldAt) + 1;
                break;
            }
            first = end;
        }
        if (failures.empty()) {
            if (FControl.StopRequested())
                throw EFirebirdError::Cancelled(QStringLiteral("commit"));
            prepared.clear();
            try {
                transaction.Commit();
            } catch (const EFirebirdError& e) {
                // the server may have committed before its answer was lost
                if (e.IsConnectionLost())
                    throw ECommitInDoubt(e.Message());
                throw;
            }
            return written;
        }
        prepared.clear();
        transaction.Rollback();
    }
    if (unrun < FWrites.size()) {
        // The lock budget is spent and nothing will be written: the writes left run once,
        // without waiting, only to be told which of them would be refused as well.
        options.Wait = false;
        TTransaction probe(FConnection, options);
        TPreparedBlocks prepared;
        size_t first = unrun;
        for (const size_t end : ChunkEnds(unrun)) {
            if (FControl.StopRequested())
                throw EFirebirdError::Cancelled(QStringLiteral("execute"));
            const TChunkResult chunk = RunChunk(probe, prepared, first, end, false);
            failures.insert(failures.end(), chunk.Failures.begin(), chunk.Failures.end());
            first = end;
        }
        prepared.clear();
        probe.Rollback();
    }
    // in the log's order, as the window lists them
    std::sort(failures.begin(), failures.end(), [](const TUpdateFailure& a, const TUpdateFailure& b) { return a.Row < b.Row; });
    QString message = RefusalsText(FBatch, failures);
    throw EUpdateErrors(std::move(message), std::move(failures));
}
