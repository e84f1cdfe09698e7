#pragma once

#include "platform/sql/DatabaseError.h"

#include <firebird/Interface.h>

/// The Firebird client's entry points, shared by the SQL layer's classes. Not for windows.
namespace FirebirdClient {

/// The client's master interface. The first call prepares the engine's environment: unless the
/// machine configures them already, a private engine root under the suite's prefix (whose
/// settings allow the suite's legacy statements) and a per-user lock folder, so that embedded
/// databases open for an ordinary user.
Firebird::IMaster* Master();
Firebird::IUtil* Util();

/// The client's text for a failed call, as an exception to throw.
EFirebirdError ToError(const Firebird::IStatus* status);

/// Runs `call(status)` with a status that throws; every client failure leaves as EFirebirdError.
template <typename F>
auto Call(F&& call)
{
    Firebird::ThrowStatusWrapper status(Master()->getStatus());
    struct Dispose {
        Firebird::ThrowStatusWrapper& S;
        ~Dispose() { S.dispose(); }
    } dispose{status};
    try {
        return call(&status);
    } catch (const Firebird::FbException& e) {
        throw ToError(e.getStatus());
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
