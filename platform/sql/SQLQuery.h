#pragma once

#include <QObject>
#include <QString>

class TSQLConnection;

/// The source query of a provider: a statement text on a connection. The provider opens it,
/// reads every row and closes it again; the query holds no rows itself.
class TSQLQuery : public QObject {
    Q_OBJECT
public:
    explicit TSQLQuery(QObject* owner = nullptr) : QObject(owner) {}

    TSQLConnection* SQLConnection = nullptr;
    QString SQL;
    /// Bytes fetched of each blob; -1 for whole blobs, the only size this layer knows.
    int MaxBlobSize = -1;
    /// Run the statement in a read-only transaction: a query that carries text typed by the
    /// operator can then read anything but never write.
    bool ReadOnly = false;
};
