/*
 * Reads back, inside one read-only transaction, the current table values of the fields a batch
 * update writes, for a list of pending changes. The constructor fixes the select list once, with
 * key columns first and written columns after, so every statement reads keys at positions 0 to
 * keyCount−1 and written fields from keyCount on. Read sends each change whose loaded key has no
 * null part through a ChunkSql statement of up to ChunkKeys keys, then pairs returned rows with
 * changes by their KeyText. A change with a null key part gets a statement of its own. Prepared
 * statements are cached by their text for the length of one Read.
 */
#include "platform/dataset/CurrentValuesReader.h"

#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"
#include "platform/values/Bcd.h"

#include <QStringList>
#include <algorithm>
#include <memory>
#include <unordered_map>

// Key columns come first in FSelected and in FKeys order, which is also the order parameters are
// bound in; a column that is both key and InUpdate appears twice in the list.
TCurrentValuesReader::TCurrentValuesReader(const TUpdateBatch& batch) : FBatch(batch)
{
    QStringList columns;
    for (size_t f = 0; f < batch.Columns.size(); ++f) {
        if (batch.Columns[f].Key) {
            FKeys.push_back(int(f));
            columns.append(batch.Columns[f].Column);
        }
    }
    // Without a key no row could be matched to its change, so construction fails before any SQL is
    // built.
    if (FKeys.empty())
        throw EDatabaseError(QStringLiteral("Aucun champ ne permet de retrouver l'enregistrement à mettre à jour"));
    for (size_t f = 0; f < batch.Columns.size(); ++f) {
        if (batch.Columns[f].InUpdate) {
            FWritten.push_back(int(f));
            columns.append(batch.Columns[f].Column);
        }
    }
    FSelected = columns.join(QStringLiteral(", "));
}

// Example: one key ID and count 3 give "where ID in (?, ?, ?)"; keys A and B with count 2 give
// "where (A = ? and B = ?) or (A = ? and B = ?)", parameters going key by key in FKeys order.
QString TCurrentValuesReader::ChunkSql(int count) const
{
    QStringList terms;
    if (FKeys.size() == 1) {
        QStringList marks;
        for (int k = 0; k < count; ++k)
            marks.append(QStringLiteral("?"));
        terms.append(FBatch.Columns[size_t(FKeys.front())].Column + QStringLiteral(" in (") + marks.join(QStringLiteral(", ")) + u')');
    } else {
        QStringList conditions;
        for (const int f : FKeys)
            conditions.append(FBatch.Columns[size_t(f)].Column + QStringLiteral(" = ?"));
        const QString one = u'(' + conditions.join(QStringLiteral(" and ")) + u')';
        for (int k = 0; k < count; ++k)
            terms.append(one);
    }
    return QStringLiteral("select %1 from %2 where %3").arg(FSelected, FBatch.Table, terms.join(QStringLiteral(" or ")));
}

// Keys as bound and keys as read back must yield the same text for Read to pair them: decimals are
// written with a dot, strings lose surrounding blanks, other values use QVariant's own text.
QString TCurrentValuesReader::KeyText(const std::vector<QVariant>& values) const
{
    QStringList parts;
    for (const QVariant& value : values) {
        // a fixed-length text comes back padded
        if (value.metaType() == QMetaType::fromType<TBcd>())
            parts.append(value.value<TBcd>().ToString(u'.'));
        else if (value.metaType().id() == QMetaType::QString)
            parts.append(value.toString().trimmed());
        else
            parts.append(value.toString());
    }
    // Joining with character 0x1f keeps ("a", "bc") and ("ab", "c") apart as long as no part holds
    // that character.
    return parts.join(QChar(0x1f));
}

// Every row must have a pending change, else EDatabaseError before any statement runs. The result
// keeps the order of `rows`; an entry whose table row is not found keeps Exists false, and a
// written field read as null stays an invalid QVariant.
std::vector<TCurrentValues> TCurrentValuesReader::Read(TSQLConnection& connection, const std::vector<std::uint32_t>& rows) const
{
    std::vector<const TBatchChange*> changes;
    changes.reserve(rows.size());
    for (const std::uint32_t row : rows) {
        const TBatchChange* change = FBatch.Find(row);
        if (!change)
            throw EDatabaseError(QStringLiteral("L'enregistrement %1 n'a pas de modification en attente").arg(row));
        changes.push_back(change);
    }
    // Keys come from the change's original values, so a row is looked up by the key it had when
    // loaded even when the change edits a key field.
    const auto keysOf = [&](const TBatchChange& change) {
        std::vector<QVariant> keys;
        for (const int f : FKeys)
            keys.push_back(FBatch.OriginalValue(change, f));
        return keys;
    };
    const auto hasNullKey = [&](const TBatchChange& change) {
        const std::vector<QVariant> keys = keysOf(change);
        return std::any_of(keys.begin(), keys.end(), [](const QVariant& key) { return !key.isValid(); });
    };
    std::vector<TCurrentValues> result(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        result[r].Row = rows[r];
        result[r].Values.resize(FBatch.Fields.size());
    }
    const int keyCount = int(FKeys.size());
    // what a statement delivers after the keys is what updates write, amounts as exact decimals
    const auto prepare = [&](TTransaction& transaction, const QString& text) {
        auto statement = std::make_unique<TStatement>(transaction, text);
        for (size_t c = 0; c < FWritten.size(); ++c)
            if (FBatch.Fields[size_t(FWritten[c])].DataType() == TFieldType::FMTBcd)
                statement->CoerceToDecimal(keyCount + int(c), FBatch.Fields[size_t(FWritten[c])].Size());
        return statement;
    };
    // Exists is set even when every written value is null, so a found row of nulls differs from a
    // missing row.
    const auto take = [&](const TStatement& statement, TCurrentValues& values) {
        values.Exists = true;
        for (size_t c = 0; c < FWritten.size(); ++c)
            if (!statement.IsNull(keyCount + int(c)))
                values.Values[size_t(FWritten[c])] = FBatch.Fields[size_t(FWritten[c])].Coerce(statement.Value(keyCount + int(c)));
    };

    // Nothing is written, so the transaction is read-only; it is committed only after the prepared
    // statements are released.
    TTransactionOptions options = connection.DefaultTransactionOptions();
    options.ReadOnly = true;
    TTransaction transaction(connection, options);
    // freed before their transaction ends; every full chunk has the same text
    std::unordered_map<QString, std::unique_ptr<TStatement>> prepared;
    std::vector<size_t> chunked;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!hasNullKey(*changes[r])) {
            chunked.push_back(r);
            continue;
        }
        // a null key is a condition of its own ("is null"), rare enough for a statement of its own
        QStringList conditions;
        std::vector<QVariant> params;
        const std::vector<QVariant> keys = keysOf(*changes[r]);
        for (size_t k = 0; k < FKeys.size(); ++k) {
            const QString& column = FBatch.Columns[size_t(FKeys[k])].Column;
            conditions.append(keys[k].isValid() ? column + QStringLiteral(" = ?") : column + QStringLiteral(" is null"));
            if (keys[k].isValid())
                params.push_back(keys[k]);
        }
        const QString text = QStringLiteral("select %1 from %2 where %3").arg(FSelected, FBatch.Table, conditions.join(QStringLiteral(" and ")));
        // The text depends only on which key parts are null, so changes sharing that pattern reuse
        // one prepared statement; parameters are numbered over the non-null parts only.
        std::unique_ptr<TStatement>& statement = prepared[text];
        if (!statement)
            statement = prepare(transaction, text);
        for (size_t p = 0; p < params.size(); ++p)
            statement->SetParam(int(p), params[p]);
        statement->Open();
        // Only the first fetched row is taken for the change.
        if (statement->Fetch())
            take(*statement, result[r]);
        statement->CloseCursor();
    }

    // Example: 1,200 plain keys give chunks of 500, 500 and 200, all three with 500 marks so one
    // text serves them; 300 plain keys give a single chunk of 300 marks.
    for (size_t first = 0; first < chunked.size(); first += ChunkKeys) {
        const size_t count = std::min(chunked.size() - first, size_t(ChunkKeys));
        // a short chunk is sent as a full one, its last key repeated: one text to prepare
        const int marks = chunked.size() > size_t(ChunkKeys) ? ChunkKeys : int(count);
        std::unique_ptr<TStatement>& statement = prepared[ChunkSql(marks)];
        if (!statement)
            statement = prepare(transaction, ChunkSql(marks));
        std::unordered_map<QString, size_t> wanted;
        int p = 0;
        for (int k = 0; k < marks; ++k) {
            // For k past count−1 the chunk's last row is bound again, filling the unused marks.
            const size_t r = chunked[first + std::min(size_t(k), count - 1)];
            const std::vector<QVariant> keys = keysOf(*changes[r]);
            for (const QVariant& key : keys)
                statement->SetParam(p++, key);
            // emplace keeps the first row for a key text, so a repeated padding key adds nothing.
            wanted.emplace(KeyText(keys), r);
        }
        statement->Open();
        while (statement->Fetch()) {
            std::vector<QVariant> keys;
            for (int k = 0; k < keyCount; ++k)
                keys.push_back(FBatch.Fields[size_t(FKeys[size_t(k)])].Coerce(statement->Value(k)));
            const auto found = wanted.find(KeyText(keys));
            if (found != wanted.end())
                take(*statement, result[found->second]);
        }
        statement->CloseCursor();
    }
    prepared.clear();
    transaction.Commit();
    return result;
}
