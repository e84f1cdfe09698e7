#pragma once

#include <QFlags>
#include <QObject>
#include <QVariantList>

#include "platform/dataset/UpdateSql.h"
#include "platform/sql/DatabaseError.h"

class TClientDataSet;
class TRowLoader;
class TSQLQuery;

enum class TProviderOption { poAllowCommandText = 1 };
Q_DECLARE_FLAGS(TProviderOptions, TProviderOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderOptions)

/// A change the database refused, or whose statement found no row or several rows. It names
/// the row through its values (as loaded for a delete, as edited for an update).
class EUpdateError : public EDatabaseError {
public:
    EUpdateError(QString reason, bool deleted, QVariantList rowValues)
        : EDatabaseError(reason), FReason(std::move(reason)), FDeleted(deleted), FRowValues(std::move(rowValues)) {}
    const QString& Reason() const { return FReason; }
    bool Deleted() const { return FDeleted; }
    /// By field index of the dataset.
    const QVariantList& RowValues() const { return FRowValues; }

private:
    QString FReason;
    bool FDeleted;
    QVariantList FRowValues;
};

/// Fills client datasets from its query and writes their change logs back, each in one
/// transaction of its own.
class TDataSetProvider : public QObject {
    Q_OBJECT
public:
    explicit TDataSetProvider(QObject* owner = nullptr) : QObject(owner) {}

    TSQLQuery* DataSet = nullptr;
    TProviderOptions Options;
    TUpdateMode UpdateMode = TUpdateMode::upWhereAll;

    /// Runs the query (with `commandText` instead of its own text when given) and has
    /// `loader` decode every row. The transaction is read-only when the query asks for it.
    void Fill(TRowLoader& loader, const QString& commandText);
    /// Runs `commandText` (or the query's text) as a statement without rows.
    void Execute(const QString& commandText);
    /// Writes the change log of `source` in one read-write transaction: an update per
    /// modified row setting the fields it changed, a delete per deleted row. Each statement
    /// must find exactly one row. With `maxErrors` 0 (the only mode this program uses) the
    /// first failure rolls everything back and is raised as EUpdateError; the change log is
    /// not touched here. Returns the number of statements run.
    int ApplyUpdates(TClientDataSet& source, int maxErrors);

    /// The table that updates go to: the first one after "from" in the statement.
    static QString UpdateTableName(const QString& sql);

private:
    TSQLQuery& Query() const;
    QString StatementText(const QString& commandText) const;
};
