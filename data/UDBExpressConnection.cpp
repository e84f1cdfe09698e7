#include "data/UDBExpressConnection.h"

#include "config/TervaneDefaults.h"
#include "config/TervaneIniU.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Application.h"

TDBExpressConnection* DBExpressConnection = nullptr;

TDBExpressConnection::TDBExpressConnection(QObject* owner, const QString& configurationFolder)
    : QObject(owner), FConfigurationFolder(configurationFolder)
{
    setObjectName(QStringLiteral("DBExpressConnection"));
    DBExpressConnection = this;

    Database = new TSQLConnection(this);
    Database->setObjectName(QStringLiteral("Database"));
    Database->ConnectionName = QStringLiteral("TEST");
    Database->DriverName = QStringLiteral("Interbase");
    Database->GetDriverFunc = QStringLiteral("getSQLDriverINTERBASE");
    Database->LibraryName = QStringLiteral("dbexpint.dll");
    Database->VendorLib = QStringLiteral("gds32.dll");
    Database->LoginPrompt = false;
    Database->KeepConnection = false;
    Database->Params = {
        QStringLiteral("DriverName=Interbase"),
        QStringLiteral("Database=c:\\Tervane\\database\\data.gdb"),
        QStringLiteral("RoleName=RoleName"),
        QStringLiteral("User_Name=") + TervaneDefaults::UserName(),
        QStringLiteral("Password=") + TervaneDefaults::Password(),
        QStringLiteral("ServerCharSet="),
        QStringLiteral("SQLDialect=3"),
        QStringLiteral("BlobSize=-1"),
        QStringLiteral("CommitRetain=False"),
        QStringLiteral("WaitOnLocks=True"),
        QStringLiteral("ErrorResourceFile="),
        QStringLiteral("LocaleCode=0000"),
        QStringLiteral("Interbase TransIsolation=ReadCommited"),
        QStringLiteral("Trim Char=False"),
    };

    // an error of the creation handler is shown and leaves the built-in parameters in place
    try {
        DataModuleCreate();
    } catch (const std::exception& error) {
        TApplication::ShowException(error);
    }
}

TDBExpressConnection::~TDBExpressConnection()
{
    if (DBExpressConnection == this)
        DBExpressConnection = nullptr;
}

void TDBExpressConnection::DataModuleCreate()
{
    // the module owns the configuration, whose destruction with it saves the configuration
    const TTervaneIni* configuration = FConfiguration = new TTervaneIni(this, FConfigurationFolder);
    Database->SetParamValue(QStringLiteral("User_Name"), configuration->UserName);
    Database->SetParamValue(QStringLiteral("Password"), configuration->Password);
    Database->SetParamValue(QStringLiteral("Database"), configuration->GetDBConnect());
    if (!configuration->SQLDialect.isEmpty())
        Database->SetParamValue(QStringLiteral("SQLDialect"), configuration->SQLDialect);
}
