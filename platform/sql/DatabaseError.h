#pragma once

#include "platform/errors/Exception.h"

/// An error of the database or of the data-access layer, with the text the user will read.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

/// An error reported by the Firebird client or server, with the client's own text as the
/// message. The engine's code classifies it; the operation and the statement say where it
/// happened, for the log only: a statement may carry what the operator typed.
class EFirebirdError : public EDatabaseError {
public:
    EFirebirdError(QString message, long long gdsCode)
        : EDatabaseError(std::move(message)), FGdsCode(gdsCode) {}
    /// The engine's first error code (isc_...), 0 when the client gave none.
    long long GdsCode() const { return FGdsCode; }
    /// "attach", "prepare", "execute", "fetch", "commit", "rollback"...; empty when unknown.
    const QString& Operation() const { return FOperation; }
    const QString& Statement() const { return FStatement; }
    EFirebirdError& WithContext(QString operation, QString statement = {})
    {
        FOperation = std::move(operation);
        FStatement = std::move(statement);
        return *this;
    }

private:
    long long FGdsCode;
    QString FOperation;
    QString FStatement;
};
