/*
 * Splits a set of integer keys into select statements that each stay within MaxStatementBytes and
 * hold at most MaxListValues keys per IN list. Keys are sorted, made unique, then appended one by
 * one. A full list continues the same statement with a new or-joined IN list, and a key that would
 * push the statement past the byte limit closes it and starts the next.
 */
#include "editor/RecoveryStatements.h"

#include "editor/FoemMAJData.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace RecoveryStatements {

QStringList ByKeys(const QString& base, const QString& key, const QString& order, std::span<const qint32> keys)
{
    // A sorted, duplicate-free copy, so the caller's keys are left as given.
    std::vector<qint32> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty())
        return {};

    // the engine counts bytes; UTF-8 never takes fewer than the connection's Windows-1252
    const QByteArray head = (base + QStringLiteral(" where (")).toUtf8();
    const QByteArray tail = (QStringLiteral(")") + order).toUtf8();
    const QByteArray open = (key + QStringLiteral(" in (")).toUtf8();
    const QByteArray orOpen = ") or " + open;
    // the longest key: "-2147483648"
    if (head.size() + open.size() + 11 + 1 + tail.size() > MaxStatementBytes)
        throw std::invalid_argument("no room for a key in the statement");

    QStringList statements;
    QByteArray sql;
    int inList = 0;
    const auto finish = [&] {
        sql += ')';
        sql += tail;
        statements.append(QString::fromUtf8(sql));
        sql.clear();
    };
    for (const qint32 k : sorted) {
        char digits[12];
        const auto n = qsizetype(std::to_chars(digits, digits + sizeof digits, k).ptr - digits);
        if (!sql.isEmpty()) {
            const bool newList = inList == MaxListValues;
            // The size after this key plus the closing parenthesis and tail that finish adds, so
            // no finished statement exceeds the limit.
            const qsizetype grown = sql.size() + (newList ? orOpen.size() : 1) + n + 1 + tail.size();
            if (grown > MaxStatementBytes)
                finish();
            else if (newList) {
                sql += orOpen;
                inList = 0;
            } else {
                sql += ',';
            }
        }
        // Empty both for the first key and just after finish, so the key opens a fresh statement.
        if (sql.isEmpty()) {
            sql.reserve(MaxStatementBytes);
            sql += head;
            sql += open;
            inList = 0;
        }
        sql.append(digits, n);
        ++inList;
    }
    finish();
    return statements;
}

QStringList ForWindow(std::span<const qint32> keys)
{
    return ByKeys(TFMAJData::BaseStatement(), QStringLiteral("pm.id"), TFMAJData::OrderClause(), keys);
}

} // namespace RecoveryStatements
