#pragma once

#include "platform/dataset/DataSetProvider.h"

#include <QString>
#include <cstdint>
#include <vector>

/// Reads what the update table of a batch holds now for some of its changes, a chunk of keys
/// per statement: `select <keys>, <written fields> from <table> where <key> in (?, ...)` (or,
/// for a key of several fields, `(k1 = ? and k2 = ?) or ...`). A change whose key is null as
/// loaded is read by a statement of its own. See TDataSetProvider::ReadCurrentValues.
class TCurrentValuesReader {
public:
    explicit TCurrentValuesReader(const TUpdateBatch& batch);

    std::vector<TCurrentValues> Read(TSQLConnection& connection, const std::vector<std::uint32_t>& rows) const;

    /// The statement for `count` keys, none of them null.
    QString ChunkSql(int count) const;

    /// Keys per statement: well below the engine's 1,500 values of a list and its 64 KB of text.
    static constexpr int ChunkKeys = 500;

private:
    /// The keys of a change as the rows read give them back, joined in one text.
    QString KeyText(const std::vector<QVariant>& values) const;

    const TUpdateBatch& FBatch;
    std::vector<int> FKeys;
    std::vector<int> FWritten;
    QString FSelected;
};
