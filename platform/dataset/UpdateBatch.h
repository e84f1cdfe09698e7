#pragma once

#include "platform/dataset/Field.h"
#include "platform/dataset/UpdateSql.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

/// One change of a change log as the writer needs it: the stored row it belongs to, whether
/// the row was deleted, and the values of the fields the statements use (TUpdateBatch::Used),
/// as loaded and as they are now.
struct TBatchChange {
    std::uint32_t Row = 0;
    bool Deleted = false;
    /// By position in TUpdateBatch::Used.
    std::vector<QVariant> Original;
    /// By position in TUpdateBatch::Used; only meant for the fields updates write of a row
    /// that is not deleted.
    std::vector<QVariant> Current;
};

/// Everything needed to write a dataset's change log and to read its rows back, copied on the
/// GUI thread when the writing starts: a worker thread reads it and nothing else of the
/// dataset, which the GUI thread goes on showing meanwhile. Never changed once made.
struct TUpdateBatch {
    /// The table statements go to, as they write it (quoted when it must be).
    QString Table;
    TUpdateMode Mode = TUpdateMode::upWhereAll;
    /// Seconds a statement waits for a row another transaction holds; 0 waits as long as it
    /// takes.
    int LockTimeout = 0;
    /// The most changes one statement writes; 0: as many as the engine's limits allow.
    int BlockWrites = 0;
    /// Every field of the dataset, by field index: a copy that belongs to no dataset, for the
    /// conversion of values read back.
    std::vector<TField> Fields;
    /// What each field is to the statements, by field index.
    std::vector<TUpdateField> Columns;
    /// The fields whose values the changes carry: keys, fields conditioned on, fields written.
    std::vector<int> Used;
    /// In the order of the stored rows.
    std::vector<TBatchChange> Changes;

    /// The change of stored row `row`, or null.
    const TBatchChange* Find(std::uint32_t row) const;
    /// Value of field `field` of `change` as loaded; invalid when the batch does not carry it.
    QVariant OriginalValue(const TBatchChange& change, int field) const;
    QVariant CurrentValue(const TBatchChange& change, int field) const;
    int ModifiedCount() const;
    int DeletedCount() const { return int(Changes.size()) - ModifiedCount(); }
};
