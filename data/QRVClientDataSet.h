#pragma once

#include "platform/dataset/ClientDataSet.h"

#include <QVariant>

class TDataSetProvider;
class TSQLConnection;
class TSQLQuery;

/// The operations of a dataset driven by SQL text alone.
class IQRVDataSet {
public:
    virtual void ExecuteSQL(const QString& SQL) = 0;
    virtual void OpenSQL(const QString& SQL) = 0;
    virtual void SetText(const QString& Value) = 0;
    virtual QString GetText() const = 0;
    virtual void GetSQLValue(const QString& SQL, QVariant& Value) = 0;
    virtual TClientDataSet* GetDataSet() = 0;
    virtual void ResetDataSet() = 0;

protected:
    ~IQRVDataSet() = default;
};

/// A client dataset that wires itself to a connection with a provider and a source query of
/// its own, so that a window can use it by SQL text alone. The provider and the query belong
/// to the dataset.
class TQRVClientDataSet : public TClientDataSet, public IQRVDataSet {
    Q_OBJECT
    Q_PROPERTY(QString text READ GetText WRITE SetText)
public:
    explicit TQRVClientDataSet(QObject* owner = nullptr);

    void ExecuteSQL(const QString& SQL) override;
    void OpenSQL(const QString& SQL) override;
    void SetText(const QString& Value) override;
    QString GetText() const override;
    /// Value becomes Null, then the first field of the first row, if there is a row.
    void GetSQLValue(const QString& SQL, QVariant& Value) override;
    TClientDataSet* GetDataSet() override { return this; }
    /// Closes and drops the filter and the indexes.
    void ResetDataSet() override;

    /// Wires the dataset when `connection` is a database connection; otherwise nothing.
    void AttachConnection(QObject* connection);
    void AttachSQLConnection(TSQLConnection* connection);
    void BindProvider(TDataSetProvider* provider);

    void SetActive(bool active) override;
    void Execute() override;

    TDataSetProvider* OwnProvider() const { return FOwnProvider; }
    TSQLQuery* OwnSQLQuery() const { return FOwnSQLQuery; }

private:
    TDataSetProvider* FOwnProvider = nullptr;
    TSQLQuery* FOwnSQLQuery = nullptr;
};

/// Attaches the dataset to the shared connection, when it is filled; opens nothing.
void ConnectDataSet(TQRVClientDataSet* DataSet);
