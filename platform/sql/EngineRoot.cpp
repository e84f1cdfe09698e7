/*
 * Builds folders that the Firebird engine uses as its root. Assemble links each entry of the
 * system engine's folder into a private root, copies the intl folder, and writes firebird.conf
 * from Settings plus the caller's lines; it rewrites only what differs, so running it again on a
 * finished root changes nothing. LockFolder and PrepareLockFolder choose and check where the
 * engine maps its lock tables, and AssembleServer combines these steps for a loopback test server
 * with its own security database. Failures to create, copy, link or write throw EDatabaseError
 * with a French message naming the path.
 */
#include "platform/sql/EngineRoot.h"

#include "platform/sql/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace {

// What the engine maps in its lock folder for one process: the lock table (1 MiB unless
// firebird.conf says otherwise), the event and monitoring tables, with room to grow.
constexpr qint64 LockTablesBytes = 4 * 1024 * 1024;

void MakePath(const QString& dir)
{
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(dir))
        throw EDatabaseError(QStringLiteral("Impossible de créer le dossier du moteur de base de données %1 : %2")
                                 .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
}

// The character sets' module is only found as a file of the root itself, not through a link.
void CopyFolder(const QString& from, const QString& to)
{
    // A link left at this place is removed, so that MakePath creates a real folder.
    if (QFileInfo(to).isSymLink())
        QFile::remove(to);
    MakePath(to);
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) {
        const QString copy = to + u'/' + file.fileName();
        const QFileInfo copied(copy);
        // A file is copied again when it is missing, has another size or is older than the
        // system's copy; only files are copied, not subfolders.
        if (!copied.exists() || copied.size() != file.size() || copied.lastModified() < file.lastModified()) {
            // QFile::copy does not overwrite an existing file, so the stale copy must go first.
            QFile::remove(copy);
            QFile source(file.absoluteFilePath());
            if (!source.copy(copy))
                throw EDatabaseError(QStringLiteral("Impossible de copier %1 dans le dossier du moteur de base de données %2 : %3")
                                         .arg(file.absoluteFilePath(), to, source.errorString()));
        }
    }
}

void WriteIfChanged(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Identical content leaves the file and its modification time untouched; a missing or
    // unreadable file falls through to the write.
    if (file.open(QIODevice::ReadOnly) && file.readAll() == content)
        return;
    // The handle may still be open for reading after the comparison, and it must be closed before
    // it is opened again for writing.
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw EDatabaseError(QStringLiteral("Impossible d'écrire %1 dans le dossier du moteur de base de données : %2")
                                 .arg(path, file.errorString()));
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
        // firebird.conf is never linked; it is written below, so the suite's settings replace the
        // system's.
        if (name == QStringLiteral("firebird.conf"))
            continue;
        const QString local = dir + u'/' + name;
        if (name == QStringLiteral("intl")) {
            CopyFolder(entry.absoluteFilePath(), local);
            continue;
        }
        // symLinkTarget is empty when `local` is missing or is not a link, so a plain file or a
        // link elsewhere is replaced by a link to the system's entry, and a correct link is left
        // alone. QFile::link fails when the name is taken, hence the removal first.
        if (QFileInfo(local).symLinkTarget() != entry.absoluteFilePath()) {
            QFile::remove(local);
            QFile target(entry.absoluteFilePath());
            if (!target.link(local))
                throw EDatabaseError(QStringLiteral("Impossible de créer le lien %1 dans le dossier du moteur de base de données : %2")
                                         .arg(local, target.errorString()));
        }
    }
    WriteIfChanged(dir + QStringLiteral("/firebird.conf"), Settings() + extraSettings);
}

QString LockFolder(const QString& fallback)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo folder(runtime);
    // Falls back when XDG_RUNTIME_DIR is unset, relative, not a folder or not writable; otherwise
    // the lock folder is a fixed subfolder of it.
    if (runtime.isEmpty() || !folder.isAbsolute() || !folder.isDir() || !folder.isWritable())
        return fallback;
    return runtime + QStringLiteral("/tervane-firebird");
}

void PrepareLockFolder(const QString& dir)
{
    MakePath(dir);
    struct statvfs space = {};
    // When the file system cannot be queried, the space check is skipped and the folder is used as
    // made.
    if (::statvfs(QFile::encodeName(dir).constData(), &space) != 0)
        return;
    // Free space is the blocks available to unprivileged users times the fragment size: 512 blocks
    // of 4096 bytes give 2 MiB, which is under the 4 MiB needed, so the error is thrown.
    const qint64 available = qint64(space.f_bavail) * qint64(space.f_frsize);
    if (available < LockTablesBytes) {
        const QLocale french(QLocale::French, QLocale::France);
        throw EDatabaseError(QStringLiteral("Le disque qui porte le dossier des verrous du moteur de base de données (%1) est "
                                            "presque plein : il reste %2, il en faut %3. Libérez de la place sur ce disque, "
                                            "puis relancez le programme ; aucune base n'a été ouverte.")
                                 .arg(dir, french.formattedDataSize(available), french.formattedDataSize(LockTablesBytes)));
    }
}

QString AssembleServer(const QString& dir, int port)
{
    const QString root = dir + QStringLiteral("/root");
    const QString security = QDir(dir).absoluteFilePath(QStringLiteral("security3.fdb"));
    MakePath(dir + QStringLiteral("/lock"));
    // An existing copy is kept, so users added to the server's security database survive a new
    // assembly.
    if (!QFileInfo::exists(security)) {
        const QString system = QStringLiteral(TERVANE_FIREBIRD_SECURITY_DATABASE);
        if (!QFile::copy(system, security))
            throw EDatabaseError(QStringLiteral("Impossible de copier la base de sécurité %1 dans %2 : il faut les droits du compte du moteur.")
                                     .arg(system, dir));
    }
    // The server's lines follow Settings() in dir/root/firebird.conf, and the security database is
    // given by its absolute path.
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
