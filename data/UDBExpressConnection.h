#pragma once

#include <QObject>

class TSQLConnection;

/// The data module that owns the program's one database connection, `Database`. Creating it
/// runs its creation handler, which applies the suite configuration to the connection's
/// parameters; nothing is opened before a dataset needs it.
class TDBExpressConnection : public QObject {
    Q_OBJECT
public:
    explicit TDBExpressConnection(QObject* owner);
    ~TDBExpressConnection() override;

    TSQLConnection* Database;

    /// Creation handler: replaces the built-in user, password, database and dialect with the
    /// suite configuration's.
    void DataModuleCreate();
};

/// The process-wide reference to the module, set as soon as it starts to be created.
extern TDBExpressConnection* DBExpressConnection;
