#include "platform/sql/EngineRoot.h"

#include "platform/sql/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void MakePath(const QString& dir)
{
    if (!QDir().mkpath(dir))
        throw EDatabaseError(QStringLiteral("Impossible de créer le dossier du moteur de base de données %1").arg(dir));
}

// The character sets' module is only found as a file of the root itself, not through a link.
void CopyFolder(const QString& from, const QString& to)
{
    if (QFileInfo(to).isSymLink())
        QFile::remove(to);
    MakePath(to);
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) {
        const QString copy = to + u'/' + file.fileName();
        const QFileInfo copied(copy);
        if (!copied.exists() || copied.size() != file.size() || copied.lastModified() < file.lastModified()) {
            QFile::remove(copy);
            if (!QFile::copy(file.absoluteFilePath(), copy))
                throw EDatabaseError(QStringLiteral("Impossible de copier %1 dans %2").arg(file.absoluteFilePath(), to));
        }
    }
}

void WriteIfChanged(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.readAll() == content)
        return;
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw EDatabaseError(QStringLiteral("Impossible d'écrire la configuration du moteur de base de données %1").arg(path));
}

} // namespace

namespace EngineRoot {

QByteArray Settings()
{
    return QByteArrayLiteral(
        "# Written by maj-porte-monnaie: the engine settings of the suite's databases.\n"
        // the suite's statements qualify columns with the table's own name where the table
        // also has an alias, which the engine refuses unless told otherwise
        "RelaxedAliasChecking = 1\n"
        "UdfAccess = None\n"
        // the embedded engine shares the operator's memory: large sorts go to temporary files
        "TempCacheLimit = 16M\n");
}

void Assemble(const QString& dir, const QByteArray& extraSettings)
{
    MakePath(dir);
    const QDir systemRoot(QStringLiteral(TERVANE_FIREBIRD_SYSTEM_ROOT));
    for (const QFileInfo& entry : systemRoot.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (name == QStringLiteral("firebird.conf"))
            continue;
        const QString local = dir + u'/' + name;
        if (name == QStringLiteral("intl")) {
            CopyFolder(entry.absoluteFilePath(), local);
            continue;
        }
        if (QFileInfo(local).symLinkTarget() != entry.absoluteFilePath()) {
            QFile::remove(local);
            QFile::link(entry.absoluteFilePath(), local);
        }
    }
    WriteIfChanged(dir + QStringLiteral("/firebird.conf"), Settings() + extraSettings);
}

QString AssembleServer(const QString& dir, int port)
{
    const QString root = dir + QStringLiteral("/root");
    const QString security = QDir(dir).absoluteFilePath(QStringLiteral("security3.fdb"));
    MakePath(dir + QStringLiteral("/lock"));
    if (!QFileInfo::exists(security)) {
        const QString system = QStringLiteral(TERVANE_FIREBIRD_SECURITY_DATABASE);
        if (!QFile::copy(system, security))
            throw EDatabaseError(QStringLiteral("Impossible de copier la base de sécurité %1 dans %2 : il faut les droits du compte du moteur.")
                                     .arg(system, dir));
    }
    Assemble(root, QStringLiteral("# The test server: on loopback only, with a security database of its own.\n"
                                  "RemoteBindAddress = 127.0.0.1\n"
                                  "RemoteServicePort = %1\n"
                                  "SecurityDatabase = %2\n")
                       .arg(port)
                       .arg(security)
                       .toUtf8());
    return root;
}

} // namespace EngineRoot
