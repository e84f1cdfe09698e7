/*
 * Builds the program's one data module and publishes it through the global DBExpressConnection.
 * The constructor first gives the connection built-in Interbase dbExpress settings, then runs
 * DataModuleCreate, which replaces the user, password, database and dialect with the values read
 * from Tervane.ini. Any error from that step is shown rather than propagated, so the module always
 * finishes construction.
 */
#include "data/UDBExpressConnection.h"

#include "config/TervaneDefaults.h"
#include "config/TervaneIniU.h"
#include "platform/errors/Exception.h"
#include "platform/sql/SQLConnection.h"
#include "platform/widgets/Application.h"

TDBExpressConnection* DBExpressConnection = nullptr;

TDBExpressConnection::TDBExpressConnection(QObject* owner, const QString& configurationFolder)
    : QObject(owner), FConfigurationFolder(configurationFolder)
{
    setObjectName(QStringLiteral("DBExpressConnection"));
    // The global is set before DataModuleCreate runs, so code reached during the creation handler
    // can already find the module.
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

    // An error of the creation handler is shown. Once the configuration is applied, the
    // connection goes where it says; without it, nowhere: the built-in database is not the
    // one a site configured, and wallets corrected there would be corrected in the wrong base.
    try {
        DataModuleCreate();
    } catch (const std::exception& error) {
        // Messages from the program's own Exception come from Message(); any other std::exception
        // falls back to what(), read as UTF-8.
        const auto* own = dynamic_cast<const Exception*>(&error);
        const QString text = own ? own->Message() : QString::fromUtf8(error.what());
        // FConfiguration is assigned in the same statement that constructs TTervaneIni, so it is
        // non-null only when the ini was read. In that case the failure is the write failure
        // thrown after every value was applied, and the connection stays usable.
        if (FConfiguration) {
            TApplication::ShowException(text);
        } else {
            // Clearing the Database parameter removes the built-in path, so no later open can
            // reach it.
            Database->SetParamValue(QStringLiteral("Database"), QString());
            TApplication::ShowException(text + QStringLiteral("\n\nSans sa configuration, le programme ne sait pas quelle base "
                                                              "de données ouvrir : il n'en ouvre aucune."));
        }
    }
}

TDBExpressConnection::~TDBExpressConnection()
{
    // A newer module may have replaced the global; only the one it still points at clears it.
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
    // With an empty dialect in the ini, the built-in SQLDialect=3 stays.
    if (!configuration->SQLDialect.isEmpty())
        Database->SetParamValue(QStringLiteral("SQLDialect"), configuration->SQLDialect);
    // This is thrown only after all four parameters are set, so the caller keeps a configured
    // connection and just shows the message.
    if (const std::optional<EIniFileException>& failure = configuration->WriteFailure())
        throw Exception(failure->Message()
                        + QStringLiteral("\n\nLes valeurs que le fichier contient sont appliquées ; celles qui y manquent "
                                         "prennent leur valeur par défaut sans y être enregistrées. Base de données : %1")
                              .arg(configuration->GetDBConnect()));
}
