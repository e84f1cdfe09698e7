#pragma once

#include <QByteArray>
#include <QString>

/// Private roots of the Firebird engine: a folder that the engine takes as its own (FIREBIRD,
/// or a server's -e), made of links to the system engine's files, a copy of its character
/// sets' folder and a firebird.conf with the suite's settings. The program's embedded engine
/// and the test server of scripts/firebird-server are both set up here, so that a statement
/// behaves the same on either.
namespace EngineRoot {

/// The firebird.conf lines that every engine root of the suite carries.
QByteArray Settings();

/// Builds, or brings up to date, the engine root `dir`: its firebird.conf holds Settings()
/// followed by `extraSettings`. Throws EDatabaseError.
void Assemble(const QString& dir, const QByteArray& extraSettings = {});

/// The embedded engine's lock folder, where it keeps the tables it maps into memory: a folder of
/// the user's runtime folder (XDG_RUNTIME_DIR, memory-backed and private to the user) when
/// there is one, else `fallback`. A mapping that its file system cannot back kills the process
/// (SIGBUS), so the tables stay off the disk of the suite's data whenever they can.
QString LockFolder(const QString& fallback);

/// Makes the lock folder `dir` and checks that its file system has room for the engine's
/// mapped tables: EDatabaseError, saying what is free and where, when it has not.
void PrepareLockFolder(const QString& dir);

/// Builds the folder `dir` of a server that listens on 127.0.0.1:`port` only: the engine root
/// `dir/root` (Settings() plus the server's own lines), the lock folder `dir/lock`, and a copy
/// of the system's security database `dir/security3.fdb` (kept when already there), so that
/// two servers on one machine never open the same security database. Reading the system's
/// security database takes the rights of the engine's account. Returns the engine root.
QString AssembleServer(const QString& dir, int port);

} // namespace EngineRoot
