#include "platform/sql/FirebirdClient.h"

#include "platform/paths/WindowsPaths.h"
#include "platform/text/Win1252.h"

#include <QDir>
#include <dlfcn.h>
#include <QFile>
#include <QFileInfo>
#include <ibase.h>

namespace {

// Settings of the private engine root. The suite's statements qualify columns with the table's
// own name where the table also has an alias, which the engine refuses unless told otherwise.
constexpr char EngineSettings[] =
    "# Written by maj-porte-monnaie: the engine settings of the suite's embedded databases.\n"
    "RelaxedAliasChecking = 1\n"
    "UdfAccess = None\n"
    // the embedded engine shares the operator's memory: large sorts go to temporary files
    "TempCacheLimit = 16M\n";

void PrepareEngineRoot()
{
    const QString prefix = WindowsPaths::Prefix();
    const QString root = prefix + QStringLiteral("/firebird");
    if (qEnvironmentVariableIsEmpty("FIREBIRD")) {
        const QDir systemRoot(QStringLiteral(TERVANE_FIREBIRD_SYSTEM_ROOT));
        if (!QDir().mkpath(root))
            throw EDatabaseError(QStringLiteral("Impossible de créer le dossier du moteur de base de données %1").arg(root));
        for (const QFileInfo& entry : systemRoot.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString name = entry.fileName();
            if (name == QStringLiteral("firebird.conf"))
                continue;
            const QString local = root + u'/' + name;
            if (name == QStringLiteral("intl")) {
                // the character sets' module is only found as a file of the root itself
                if (QFileInfo(local).isSymLink())
                    QFile::remove(local);
                QDir().mkpath(local);
                for (const QFileInfo& file : QDir(entry.absoluteFilePath()).entryInfoList(QDir::Files)) {
                    const QString copy = local + u'/' + file.fileName();
                    const QFileInfo copied(copy);
                    if (!copied.exists() || copied.size() != file.size() || copied.lastModified() < file.lastModified()) {
                        QFile::remove(copy);
                        if (!QFile::copy(file.absoluteFilePath(), copy))
                            throw EDatabaseError(QStringLiteral("Impossible de copier %1 dans %2").arg(file.absoluteFilePath(), local));
                    }
                }
                continue;
            }
            if (QFileInfo(local).symLinkTarget() != entry.absoluteFilePath()) {
                QFile::remove(local);
                QFile::link(entry.absoluteFilePath(), local);
            }
        }
        QFile conf(root + QStringLiteral("/firebird.conf"));
        if (!conf.open(QIODevice::ReadOnly) || conf.readAll() != EngineSettings) {
            conf.close();
            if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) || conf.write(EngineSettings) < 0)
                throw EDatabaseError(QStringLiteral("Impossible d'écrire la configuration du moteur de base de données %1").arg(conf.fileName()));
        }
        qputenv("FIREBIRD", QFile::encodeName(root));
    }
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        const QString lock = root + QStringLiteral("/lock");
        QDir().mkpath(lock);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
    }
}

// The client library reads its engine root when it is loaded, so it is loaded here, once the
// root is in place, rather than linked.
void* ClientLibrary()
{
    static void* library = [] {
        PrepareEngineRoot();
        void* handle = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!handle)
            throw EDatabaseError(QStringLiteral("Impossible de charger le client Firebird (libfbclient.so.2) : %1")
                                     .arg(QString::fromLocal8Bit(dlerror())));
        return handle;
    }();
    return library;
}

template <typename F>
F Symbol(const char* name)
{
    void* symbol = dlsym(ClientLibrary(), name);
    if (!symbol)
        throw EDatabaseError(QStringLiteral("Le client Firebird ne fournit pas %1").arg(QLatin1String(name)));
    return reinterpret_cast<F>(symbol);
}

} // namespace

namespace FirebirdClient {

Firebird::IMaster* Master()
{
    static Firebird::IMaster* master = Symbol<Firebird::IMaster* (*)()>("fb_get_master_interface")();
    return master;
}

Firebird::IUtil* Util()
{
    return Master()->getUtilInterface();
}

EFirebirdError ToError(const Firebird::IStatus* status)
{
    auto* s = const_cast<Firebird::IStatus*>(status);
    char buffer[2048] = {};
    Util()->formatStatus(buffer, sizeof buffer - 1, s);
    const intptr_t* errors = s->getErrors();
    const long long gds = errors && errors[0] == isc_arg_gds ? errors[1] : 0;
    QString text = QString::fromUtf8(buffer);
    if (text.contains(QChar::ReplacementCharacter))
        text = Win1252::Decode(std::string_view(buffer));
    return EFirebirdError(text.trimmed(), gds);
}

} // namespace FirebirdClient
