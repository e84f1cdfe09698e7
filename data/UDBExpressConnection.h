#pragma once

#include <QObject>

class TSQLConnection;
class TTervaneIni;

/// The data module that owns the program's one database connection, `Database`. Creating it
/// runs its creation handler, which applies the suite configuration to the connection's
/// parameters; nothing is opened before a dataset needs it. An error of the handler is shown;
/// when the configuration could not be read at all, the connection is left without a
/// database, so that nothing is ever opened but the configured one.
class TDBExpressConnection : public QObject {
    Q_OBJECT
public:
    /// `configurationFolder`: a folder whose Tervane.ini is read instead of the installation
    /// folder's when it holds one (the program's command line names it); may be empty.
    explicit TDBExpressConnection(QObject* owner, const QString& configurationFolder = QString());
    ~TDBExpressConnection() override;

    TSQLConnection* Database;
    /// The suite configuration read at creation; null when reading it failed, and then the
    /// connection names no database.
    TTervaneIni* Configuration() const { return FConfiguration; }

    /// Creation handler: replaces the built-in user, password, database and dialect with the
    /// suite configuration's. When defaults could not be written into the configuration
    /// file, it throws that failure once the configuration is applied.
    void DataModuleCreate();

private:
    QString FConfigurationFolder;
    TTervaneIni* FConfiguration = nullptr;
};

/// The process-wide reference to the module, set as soon as it starts to be created.
extern TDBExpressConnection* DBExpressConnection;
