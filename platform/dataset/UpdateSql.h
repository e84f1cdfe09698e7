#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <span>
#include <vector>

/// How the condition of a generated update or delete is made:
/// upWhereAll: key fields and every pfInWhere field, with the values as loaded;
/// upWhereChanged: key fields and the fields the change sets, with the values as loaded, so
///   that a row someone else changed meanwhile is found by no statement (a delete also carries
///   every pfInUpdate field, since it removes them all);
/// upWhereKeyOnly: key fields alone, the last writer wins.
enum class TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };

/// What a field is to the statements of one table, worked out once for every change.
struct TUpdateField {
    /// The column as the statement writes it (quoted when it must be).
    QString Column;
    bool Key = false;
    bool InUpdate = false;
    bool InWhere = false;
    /// The column holds approximate numbers: no condition is made on its loaded value.
    bool Inexact = false;
};

/// One entry of a change log, by field index: the values as loaded and as they are now.
struct TUpdateChange {
    bool Deleted = false;
    /// Only read for the fields that are keys, conditioned on or written.
    std::span<const QVariant> Original;
    /// Only read for the fields that updates write, and not for a delete.
    std::span<const QVariant> Current;
};

/// A statement to run and its parameters, in the order of its question marks.
struct TUpdateStatement {
    QString Text;
    std::vector<QVariant> Params;
    /// The column each parameter is compared with or written to, as the statement names it.
    std::vector<QString> ParamColumns;
};

/// The update or delete that writes `change` to `table` (written as the statement names it),
/// or nothing when no field that updates write has changed. A field counts as changed when
/// its current value differs from its original one; a condition on a null original value is
/// "is null". Raises EDatabaseError when no field could find the row.
std::optional<TUpdateStatement> UpdateSql(const QString& table, const std::vector<TUpdateField>& fields, TUpdateMode mode,
                                          const TUpdateChange& change);
