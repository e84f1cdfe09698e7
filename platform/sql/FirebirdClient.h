#pragma once

#include "platform/sql/DatabaseError.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <firebird/Interface.h>

/// The SQL layer's trace: attach and detach, transactions, statements, cursors, each with its
/// duration, and every failure with its operation and statement; never a parameter's value
/// nor a password. Off unless QT_LOGGING_RULES turns it on ("tervane.sql.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcSql)

/// The Firebird client's entry points, shared by the SQL layer's classes. Not for windows.
namespace FirebirdClient {

/// The client's master interface. The first call prepares the engine's environment: unless the
/// machine configures them already, a private engine root under the suite's prefix (whose
/// settings allow the suite's legacy statements) and a per-user lock folder (see
/// EngineRoot::LockFolder), so that embedded databases open for an ordinary user; it throws
/// EDatabaseError when they cannot be made, or the lock folder's disk is full, and the next
/// call tries again.
Firebird::IMaster* Master();
Firebird::IUtil* Util();

/// Whether the client may shut every connection down when the process receives SIGINT or
/// SIGTERM, which it does by default: its own handlers end the attachments, not the program,
/// and every later call fails with "connection shutdown". A program that ends itself cleanly
/// on those signals says false: the client's shutdown is then refused (through its shutdown
/// callback's confirmation), the connections stay usable and the program's handler decides.
/// Loads the client.
void SetShutdownOnSignal(bool allowed);

/// The client's text for a failed call, as an exception to throw.
EFirebirdError ToError(const Firebird::IStatus* status);
/// The client's text for the engine's error code `code` alone (isc_...), without the values
/// its message may name: for an error a procedure caught and reported by its code.
EFirebirdError ErrorOfCode(long long code);
/// The client's failure of `operation` on `statement` (empty for none): traced, and as an
/// exception to throw that carries both for the log.
EFirebirdError Failure(const Firebird::IStatus* status, const char* operation, const QString& statement,
                       const QElapsedTimer& timer);

/// Milliseconds since `timer` started, for the trace.
inline double Milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

/// Runs `call(status)` with a status that throws: a client failure leaves as EFirebirdError
/// carrying `operation` ("prepare", "execute"...) and `statement` (empty for none).
template <typename F>
auto Call(const char* operation, const QString& statement, F&& call)
{
    Firebird::ThrowStatusWrapper status(Master()->getStatus());
    const auto dispose = qScopeGuard([&] { status.dispose(); });
    // a failure's duration is traced only when someone reads it: a fetch runs once per row
    QElapsedTimer timer;
    if (lcSql().isDebugEnabled())
        timer.start();
    try {
        return call(&status);
    } catch (const Firebird::FbException& e) {
        throw Failure(e.getStatus(), operation, statement, timer);
    }
}

/// Releases an interface whose free/close/detach failed or was never called.
template <typename T>
void Release(T*& handle)
{
    if (handle) {
        handle->release();
        handle = nullptr;
    }
}

} // namespace FirebirdClient
