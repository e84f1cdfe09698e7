#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/// Base of every error the data layer raises: it carries the text the user will read.
/// The application's default handler shows it; windows let it through.
class EDatabaseError : public std::exception {
public:
    explicit EDatabaseError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

/// An error reported by the Firebird client or server, with the client's own text.
class EFirebirdError : public EDatabaseError {
public:
    EFirebirdError(QString message, long long gdsCode)
        : EDatabaseError(std::move(message)), FGdsCode(gdsCode) {}
    long long GdsCode() const { return FGdsCode; }

private:
    long long FGdsCode;
};
