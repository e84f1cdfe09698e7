#pragma once

#include "platform/errors/Exception.h"

#include <QList>

/// An error of the database or of the data-access layer, with the text the user will read.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

/// An error reported by the Firebird client or server, with the client's own text as the
/// message. The engine's codes classify it; the operation and the statement say where it
/// happened, for the log only: a statement may carry what the operator typed.
class EFirebirdError : public EDatabaseError {
public:
    EFirebirdError(QString message, long long gdsCode)
        : EFirebirdError(std::move(message), gdsCode ? QList<long long>{gdsCode} : QList<long long>{}) {}
    /// `codes`: the engine's error codes (isc_...) of the client's status, first to last.
    EFirebirdError(QString message, QList<long long> codes)
        : EDatabaseError(std::move(message)), FCodes(std::move(codes)) {}

    /// The engine's first error code (isc_...), 0 when the client gave none.
    long long GdsCode() const { return FCodes.isEmpty() ? 0 : FCodes.first(); }
    /// Every error code of the status, the first one included.
    const QList<long long>& Codes() const { return FCodes; }

    /// The connection to the server is gone (network error, the connection's reads or writes
    /// failed, connection lost, attachment shut down or aborted): only a new login helps.
    bool IsConnectionLost() const;
    /// Another transaction holds the row (lock conflict, lock time-out, deadlock, update
    /// conflict): trying again later may succeed.
    bool IsLockConflict() const;
    /// The call was cancelled on request (TSQLConnection::CancelOperation, or a stop that the
    /// caller's loop saw between two calls: see Cancelled).
    bool IsCancelled() const;
    /// The failure is the session's, not a statement's: the connection, the transaction or the
    /// engine itself failed (connection lost, cancelled, invalid handle, engine or disk
    /// failure, shutdown), so that no later statement of the transaction can succeed either.
    bool IsSessionFailure() const;

    /// "attach", "start" (a transaction), "prepare", "execute", "open", "fetch", "close" (a
    /// cursor), "free" (a statement), "commit", "rollback", "detach", "cancel", "create",
    /// "drop" (a database); empty when unknown.
    const QString& Operation() const { return FOperation; }
    const QString& Statement() const { return FStatement; }
    EFirebirdError& WithContext(QString operation, QString statement = {})
    {
        FOperation = std::move(operation);
        FStatement = std::move(statement);
        return *this;
    }

    /// The error of a work stopped on request between two calls of the engine, where the
    /// engine's own cancel has nothing to stop: classified as cancelled like the engine's.
    static EFirebirdError Cancelled(QString operation);

    /// The system's error number (errno) the engine gave with its codes, 0 for none.
    int SystemError() const { return FSystemError; }
    void SetSystemError(int error) { FSystemError = error; }

    /// What happened, in one French sentence the operator can act on, from the engine's codes
    /// (the engine's own text is English and goes with it as the detail): a connection lost, a
    /// server out of reach, a login refused, a database file missing, damaged or read-only, a
    /// row held elsewhere, or the database's refusal.
    QString Explanation() const;

private:
    QList<long long> FCodes;
    int FSystemError = 0;
    QString FOperation;
    QString FStatement;
};
