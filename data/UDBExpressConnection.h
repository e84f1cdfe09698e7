#pragma once

#include <QObject>

class TSQLConnection;
class TTervaneIni;

/// The data module that owns the program's one database connection, `Database`. Creating it
/// runs its creation handler, which applies the suite configuration to the connection's
/// parameters; nothing is opened before a dataset needs it.
class TDBExpressConnection : public QObject {
    Q_OBJECT
public:
    /// `configurationFolder`: a folder whose Tervane.ini is read instead of the installation
    /// folder's when it holds one (the program's command line names it); may be empty.
    explicit TDBExpressConnection(QObject* owner, const QString& configurationFolder = QString());
    ~TDBExpressConnection() override;

    TSQLConnection* Database;
    /// The suite configuration read at creation; null when reading it failed.
    TTervaneIni* Configuration() const { return FConfiguration; }

    /// Creation handler: replaces the built-in user, password, database and dialect with the
    /// suite configuration's.
    void DataModuleCreate();

private:
    QString FConfigurationFolder;
    TTervaneIni* FConfiguration = nullptr;
};

/// The process-wide reference to the module, set as soon as it starts to be created.
extern TDBExpressConnection* DBExpressConnection;
