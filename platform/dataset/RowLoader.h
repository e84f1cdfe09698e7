#pragma once

#include "platform/dataset/Field.h"
#include "platform/dataset/RecordStore.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

class TStatement;

/// A field as the loader knows it: what the dataset asks for, and what the statement says of
/// the column that fills it.
struct TFieldDef {
    QString Name;
    TFieldType Type = TFieldType::String;
    /// Characters of a String field; digits after the point of an FMTBcd field.
    int Size = 0;
    int Precision = 0;
    // learned from the statement
    QString OriginTable;
    QString OriginColumn;
    bool InexactOrigin = false;
};

/// Decodes the rows of a statement into a record store of its own. It knows a dataset only
/// through the description of its fields, and touches no QObject, so that it can fetch away
/// from the thread that shows the dataset; the dataset then adopts the store and the fields
/// in one step.
class TRowLoader {
public:
    /// `fields`: the dataset's persistent fields, each of which the statement must return in
    /// a column of the same name (letter case aside). None: a field per column, named after it.
    explicit TRowLoader(std::vector<TFieldDef> fields);

    /// Binds the columns to the fields (asking the server for exact decimals where a field
    /// wants them), opens the statement and fetches every row. Raises EDatabaseError when a
    /// column is missing or of a kind its field cannot hold, or a value does not fit.
    /// `stop`, when given, is looked at before each row: once set, the load ends with
    /// EFirebirdError::Cancelled (the engine's cancel may land between two fetches, where it
    /// has nothing to stop).
    void Load(TStatement& statement, const std::atomic<bool>* stop = nullptr);

    /// The fields, with their origins once loaded.
    const std::vector<TFieldDef>& Fields() const { return FFields; }
    /// Whether the fields were made from the statement's columns.
    bool MadeFields() const { return FMadeFields; }
    TRecordStore& Store() { return FStore; }
    /// Rows fetched so far; another thread may read it while Load runs, for a progress display.
    std::uint32_t Fetched() const { return FFetched.load(std::memory_order_relaxed); }

private:
    std::vector<int> Bind(TStatement& statement);

    std::vector<TFieldDef> FFields;
    bool FMadeFields = false;
    TRecordStore FStore;
    std::atomic<std::uint32_t> FFetched = 0;
};
